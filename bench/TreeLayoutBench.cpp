// One full layout of a component tree as the tree's settle runs it: Begin (a cold memo), PlaceRoot,
// Fold and Arrange of a window of about 1,000 components mixing rows, columns, grids, wrapped rows
// and text labels measured with learned widths (some wrapped). The folding variant adds one form
// step and a measuring box of three copies, and forgets the size it folded for on every pass, so
// every pass folds afresh. Both report the heap allocations of a pass (none once warm).
//
// The component tree's own work on the same tree: a decoded change that adds it and one that
// removes it, the idle tick (away and with the pointer resting on it), and the report of a 300-row
// list with the Marshal writer against Ruby's own Marshal.dump of the same Hash.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "bridge/BridgeContext.h"
#include "bridge/IBridgeLog.h"
#include "bridge/marshal/MarshalWriter.h"
#include "bridge/marshal/RubyMarshal.h"
#include "bridge/marshal/RubyNil.h"
#include "input/InputModel.h"
#include "input/ScriptInput.h"
#include "ui/UiHost.h"
#include "ui/text/UiText.h"
#include "ui/tree/ComponentTree.h"
#include "ui/tree/Flow.h"
#include "ui/tree/Focus.h"
#include "ui/tree/Node.h"

namespace qw {
namespace {

using NodePtr = std::shared_ptr<Node>;

class QuietLog : public IBridgeLog {
public:
    void Write(const std::string&) override {}
};

constexpr int32_t kFont = 1;

// Small builders of change Hashes.
namespace test_free {

RubyRef Props(std::initializer_list<std::pair<std::string_view, RubyRef>> pairs) {
    auto props = RubyHash::Make(pairs.size());
    for (const auto& [key, value] : pairs) {
        props->Add(key, value);
    }
    return props;
}

RubyRef RemoveOne(int32_t id) {
    auto change = RubyHash::Make();
    change->Add("remove", RubyArray::Of({id}));
    return change;
}

RubyRef FocusOn(int32_t id) {
    auto change = RubyHash::Make();
    change->Add("focus_in", id);
    return change;
}

RubyRef ScrollTo(int32_t id, int32_t top) {
    auto change = RubyHash::Make();
    change->Add("set", RubyArray::Of({RubyArray::Of({id, Props({{"scroll_top", top}})})}));
    return change;
}

}  // namespace test_free

struct Scene {
    std::shared_ptr<QuietLog> log = std::make_shared<QuietLog>();
    BridgeContext context{1, log, 1024};
    std::shared_ptr<UiHost> host = UiHost::Make(&context);
    std::shared_ptr<UiText> text = UiText::Make(host.get());
    NodePtr root;
    int32_t next = 1;
    int32_t count = 0;

    Scene() {
        auto widths = RubyHash::Make();
        for (int32_t point = 32; point < 127; ++point) {
            widths->Add(point, point == 32 ? 3 : 5 + point % 3);
        }
        auto request = RubyHash::Make();
        request->Set("key", kFont);
        request->Set("name", "Serif");
        request->Set("size", 8);
        request->Set("bold", false);
        request->Set("widths", RubyRef(widths));
        text->Define(RubyRef(request));
    }

    NodePtr Make(NodeKind kind) {
        ++count;
        return std::make_shared<Node>(next++, kind);
    }
    NodePtr Add(const NodePtr& parent, NodeKind kind) {
        NodePtr child = Make(kind);
        child->Parent = parent;
        parent->Children.push_back(child);
        return child;
    }
    NodePtr Label(const NodePtr& parent, std::string words, bool wrap = false) {
        NodePtr label = Add(parent, NodeKind::Label);
        label->Text = std::move(words);
        label->Font = kFont;
        label->Wrap = wrap;
        return label;
    }

    // About a hundred components: a header row, a grid of cards, a column of option rows, a
    // wrapped row of chips and wrapped paragraphs.
    void Section(const NodePtr& parent, int32_t index) {
        NodePtr section = Add(parent, NodeKind::Box);
        section->Gap = 4;
        section->Padding = Insets{4, 6, 4, 6};

        NodePtr header = Add(section, NodeKind::Box);
        header->Layout = FlowLayout::Row;
        header->Gap = 6;
        header->Align = FlowAlign::Center;
        NodePtr icon = Add(header, NodeKind::Icon);
        icon->FixedWidth = 24;
        icon->FixedHeight = 24;
        Label(header, "Section " + std::to_string(index) + " of the mod settings");
        Add(header, NodeKind::Box)->Grow = 1;
        NodePtr button = Add(header, NodeKind::Button);
        button->Padding = Insets{2, 8, 2, 8};
        Label(button, "Reset");

        NodePtr grid = Add(section, NodeKind::Grid);
        grid->Layout = FlowLayout::Grid;
        grid->Columns = {std::nullopt, 120, std::nullopt};
        grid->Gap = 4;
        for (int32_t c = 0; c < 15; ++c) {
            NodePtr card = Add(grid, NodeKind::Box);
            card->Padding = Insets{2, 2, 2, 2};
            card->Span = c % 7 == 6 ? 2 : 1;
            Label(card, "Card " + std::to_string(c));
            Label(card, "a short line of detail for card " + std::to_string(c), c % 3 == 0);
        }

        NodePtr options = Add(section, NodeKind::Box);
        options->Gap = 2;
        for (int32_t r = 0; r < 10; ++r) {
            NodePtr row = Add(options, NodeKind::Box);
            row->Layout = FlowLayout::Row;
            row->Gap = 4;
            Label(row, "Option number " + std::to_string(r))->Grow = 1;
            Label(row, r % 2 ? "on" : "off")->Align = FlowAlign::End;
            NodePtr check = Add(row, NodeKind::Checkbox);
            check->FixedWidth = 20;
            check->FixedHeight = 20;
        }

        NodePtr chips = Add(section, NodeKind::Box);
        chips->Layout = FlowLayout::Row;
        chips->Wrap = true;
        chips->Gap = 4;
        for (int32_t k = 0; k < 4; ++k) {
            Label(chips, "tag " + std::to_string(k * 7));
        }
        for (int32_t p = 0; p < 3; ++p) {
            Label(section,
                  "A longer paragraph of help text that the layout wraps to the width of the window, so "
                  "that it takes several lines when the window is narrow.",
                  true);
        }
    }

    // A scrolling window of ten sections.
    void Build(bool folding) {
        root = Make(NodeKind::Window);
        root->Padding = Insets{8, 8, 8, 8};
        root->FixedWidth = 560;
        root->Center = true;
        NodePtr holder = root;
        if (folding) {
            NodePtr measures = Add(root, NodeKind::Box);
            measures->Measures = true;
            Label(measures, "Status: ready");
            Label(measures, "Status: downloading three mods, please wait")->Take("visible", *RubyRef(false));
            Label(measures, "Status: a long message that wraps over two lines of the window width", true)
                ->Take("visible", *RubyRef(false));
            NodePtr forms = Add(root, NodeKind::Box);
            forms->FormSteps = std::vector<int32_t>{0, 1};
            holder = Add(forms, NodeKind::Box);
            NodePtr compact = Add(forms, NodeKind::Box);
            compact->Scroll = true;
            compact->Grow = 1;
            holder->Scroll = false;
            Section(compact, 99);
        } else {
            root->Scroll = true;
        }
        for (int32_t s = 0; s < 10; ++s) {
            Section(holder, s);
        }
    }
};

void LayOut(Flow& flow, Node& root) {
    flow.Begin();
    const LayoutRect rect = flow.PlaceRoot(root, 640, 480, std::nullopt);
    flow.Fold(root, rect);
    flow.Arrange(root, rect);
}

void BM_TreeLayout1000(benchmark::State& state) {
    Scene scene;
    scene.Build(false);
    Flow flow(scene.text);
    LayOut(flow, *scene.root);
    bench::CountAllocations counting;
    for (auto _ : state) {
        LayOut(flow, *scene.root);
        benchmark::DoNotOptimize(scene.root->Rect);
    }
    state.counters["components"] = scene.count;
    state.counters["allocs_per_layout"] =
        static_cast<double>(counting.Counted().count) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TreeLayout1000)->Unit(benchmark::kMicrosecond);

void BM_TreeLayout1000Folding(benchmark::State& state) {
    Scene scene;
    scene.Build(true);
    Flow flow(scene.text);
    LayOut(flow, *scene.root);
    bench::CountAllocations counting;
    for (auto _ : state) {
        scene.root->FoldSize.reset();
        LayOut(flow, *scene.root);
        benchmark::DoNotOptimize(scene.root->Rect);
    }
    state.counters["components"] = scene.count;
    state.counters["fold_step"] = scene.root->FoldStep;
    state.counters["allocs_per_layout"] =
        static_cast<double>(counting.Counted().count) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TreeLayout1000Folding)->Unit(benchmark::kMicrosecond);

// Focus moves on the laid-out tree of the layout benchmark, from the middle stop of its focus
// order (the header button of the sixth of ten sections): one move down, one along to the right
// and one tab. The tree's rows hold one stop each, so moving along from the button walks out
// through every row above it and finds nothing; the second "along" lays the ten sections out side
// by side, so the move goes on into the next section and lands on its first stop. "found" is 1 when the move
// lands somewhere.
struct FocusScene {
    Scene scene;
    Flow flow{scene.text};
    Node* middle = nullptr;

    explicit FocusScene(bool sectionsInARow = false) {
        scene.Build(false);
        if (sectionsInARow) {
            scene.root->Layout = FlowLayout::Row;
        }
        LayOut(flow, *scene.root);
        const std::vector<Node*> order = Focus::Order(*scene.root, nullptr);
        middle = order[order.size() / 2];
    }
};

template <typename Move>
void RunFocus(benchmark::State& state, FocusScene& focus, Move move) {
    Node* to = nullptr;
    for (auto _ : state) {
        to = move();
        benchmark::DoNotOptimize(to);
    }
    state.counters["components"] = focus.scene.count;
    state.counters["found"] = to != nullptr ? 1 : 0;
}

void BM_TreeFocusAcross(benchmark::State& state) {
    FocusScene focus;
    RunFocus(state, focus, [&] { return Focus::Across(*focus.middle, 1, false); });
}
BENCHMARK(BM_TreeFocusAcross)->Unit(benchmark::kMicrosecond);

void BM_TreeFocusAlong(benchmark::State& state) {
    FocusScene focus;
    RunFocus(state, focus, [&] { return Focus::Along(*focus.middle, 1, false); });
}
BENCHMARK(BM_TreeFocusAlong)->Unit(benchmark::kMicrosecond);

void BM_TreeFocusAlongSections(benchmark::State& state) {
    FocusScene focus(true);
    RunFocus(state, focus, [&] { return Focus::Along(*focus.middle, 1, false); });
}
BENCHMARK(BM_TreeFocusAlongSections)->Unit(benchmark::kMicrosecond);

void BM_TreeFocusTab(benchmark::State& state) {
    FocusScene focus;
    RunFocus(state, focus, [&] { return Focus::Tab(*focus.scene.root, focus.middle, false); });
}
BENCHMARK(BM_TreeFocusTab)->Unit(benchmark::kMicrosecond);

// ---- the component tree ----

// The "add" change of a hand-built tree: one entry per node, parents first, five properties each.
void AddEntries(const Node& node, const Node* parent, RubyArray& adds) {
    auto props = RubyHash::Make(5);
    props->Add("layout", FlowLayoutNames[static_cast<std::size_t>(node.Layout)]);
    props->Add("gap", node.Gap);
    props->Add("padding", RubyArray::Of({node.Padding.Top, node.Padding.Right, node.Padding.Bottom, node.Padding.Left}));
    props->Add("grow", node.Grow);
    if (node.Text) {
        props->Add("text", *node.Text);
    } else {
        props->Add("focus_key", "part " + std::to_string(node.Id));
    }
    adds.Add(RubyArray::Of({node.Id, parent ? RubyRef(parent->Id) : RubyNil::Value(),
                            NodeKindNames[static_cast<std::size_t>(node.Kind)], RubyNil::Value(), RubyRef(props)}));
    for (const NodePtr& child : node.Children) {
        AddEntries(*child, &node, adds);
    }
}

// A tree on a real context with the layout benchmark's font; the change arrives decoded from bytes.
struct TreeScene {
    Scene scene;
    std::shared_ptr<InputModel> input =
        std::make_shared<InputModel>(scene.host.get(), std::make_shared<ScriptInput>());
    std::shared_ptr<ComponentTree> tree = ComponentTree::Make(scene.host.get(), input, nullptr, scene.text, nullptr);

    static RubyRef Decoded(const RubyRef& value) { return RubyMarshal::Read(RubyMarshal::Write(value)); }

    RubyRef AddChange() {
        scene.Build(false);
        auto adds = RubyArray::Make();
        AddEntries(*scene.root, nullptr, *adds);
        auto change = RubyHash::Make();
        change->Add("add", RubyRef(adds));
        return Decoded(change);
    }
};

// This thread's CPU time, as Ruby's side is measured.
double ThreadMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double Microseconds(std::chrono::steady_clock::duration took) {
    return std::chrono::duration<double, std::micro>(took).count();
}

void BM_TreeChangeAdd1000(benchmark::State& state) {
    TreeScene scene;
    const RubyRef add = scene.AddChange();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        scene.tree->TryChange(add);
        state.SetIterationTime(Microseconds(std::chrono::steady_clock::now() - start) / 1e6);
        scene.tree->Reset();
    }
    state.counters["components"] = scene.scene.count;
}
BENCHMARK(BM_TreeChangeAdd1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_TreeChangeRemove1000(benchmark::State& state) {
    TreeScene scene;
    const RubyRef add = scene.AddChange();
    const RubyRef remove = TreeScene::Decoded(test_free::RemoveOne(scene.scene.root->Id));
    for (auto _ : state) {
        scene.tree->TryChange(add);
        const auto start = std::chrono::steady_clock::now();
        scene.tree->TryChange(remove);
        state.SetIterationTime(Microseconds(std::chrono::steady_clock::now() - start) / 1e6);
    }
    state.counters["components"] = scene.scene.count;
    state.counters["left"] = static_cast<double>(scene.tree->Count());
}
BENCHMARK(BM_TreeChangeRemove1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A tick with an empty change over the laid-out tree, a focus set and the pointer still.
void BM_TreeIdleTick1000(benchmark::State& state) {
    TreeScene scene;
    scene.tree->Tick(scene.AddChange());
    scene.tree->Tick(TreeScene::Decoded(test_free::FocusOn(scene.scene.root->Id)));
    const RubyRef idle = TreeScene::Decoded(RubyHash::Make());
    scene.tree->Tick(idle);
    const std::size_t queued = scene.scene.context.Events().Count();
    bench::CountAllocations counting;
    for (auto _ : state) {
        scene.tree->Tick(idle);
    }
    state.counters["components"] = static_cast<double>(scene.tree->Count());
    state.counters["focused"] = scene.tree->FocusNode() != nullptr ? 1 : 0;
    state.counters["allocs_per_tick"] =
        static_cast<double>(counting.Counted().count) / static_cast<double>(state.iterations());
    state.counters["posted"] = static_cast<double>(scene.scene.context.Events().Count() - queued);
}
BENCHMARK(BM_TreeIdleTick1000)->Unit(benchmark::kMicrosecond);

// The same idle tick with the game in front and the pointer resting over a component of the window:
// the tree follows the pointer (hit test, hover, hovered rows, tooltip rest) and posts nothing.
void BM_TreePointerIdleTick1000(benchmark::State& state) {
    TreeScene scene;
    auto device = RubyHash::Make();
    device->Set("mouse", RubyArray::Of({320, 100, 640, 480}));
    device->Set("keys", RubyArray::Of({}));
    auto frame = RubyHash::Make();
    frame->Set(ScriptInput::DeviceKey, RubyRef(device));
    const RubyRef pointer = TreeScene::Decoded(RubyRef(frame));
    const auto tick = [&](const RubyRef& change) {
        scene.input->Tick(pointer);
        scene.tree->Tick(change);
    };
    tick(scene.AddChange());
    tick(TreeScene::Decoded(test_free::FocusOn(scene.scene.root->Id)));
    const RubyRef idle = TreeScene::Decoded(RubyHash::Make());
    for (int i = 0; i < 3; ++i) {
        tick(idle);
    }
    const std::size_t queued = scene.scene.context.Events().Count();
    uint64_t allocations = 0;
    bench::CountAllocations counting;
    for (auto _ : state) {
        scene.input->Tick(pointer);
        const uint64_t before = counting.Counted().count;
        scene.tree->Tick(idle);
        allocations += counting.Counted().count - before;
    }
    state.counters["components"] = static_cast<double>(scene.tree->Count());
    state.counters["front"] = scene.input->Front() ? 1 : 0;
    state.counters["allocs_per_tick"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["posted"] = static_cast<double>(scene.scene.context.Events().Count() - queued);
}
BENCHMARK(BM_TreePointerIdleTick1000)->Unit(benchmark::kMicrosecond);

// Ruby's Marshal.dump of the value of `bytes`, in microseconds a dump (0 when Ruby cannot run).
double RubyDumpMicroseconds(const std::vector<std::uint8_t>& bytes, int times) {
    char path[] = "/tmp/qw-tree-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return 0;
    }
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    double micros = 0;
    if (written) {
        const std::string command =
            "ruby -e 'v = Marshal.load(File.binread(ARGV[0])); c = Process::CLOCK_THREAD_CPUTIME_ID; "
            "best = nil; 9.times { t = Process.clock_gettime(c); " + std::to_string(times) +
            ".times { Marshal.dump(v) }; s = (Process.clock_gettime(c) - t) / " + std::to_string(times) +
            "; best = s if best.nil? || s < best }; printf(\"%.9f\", best * 1e6)' " + path;
        if (std::FILE* ruby = popen(command.c_str(), "r")) {
            if (std::fscanf(ruby, "%lf", &micros) != 1) {
                micros = 0;
            }
            pclose(ruby);
        }
    }
    unlink(path);
    return micros;
}

// A window holding a scrolling column of 300 rows, each a row box with a label and a checkbox.
RubyRef ListChange() {
    auto adds = RubyArray::Make();
    adds->Add(RubyArray::Of({1, RubyNil::Value(), "window", RubyNil::Value(),
                             test_free::Props({{"width", 420}, {"height", 400}, {"padding", 8}})}));
    adds->Add(RubyArray::Of({2, 1, "box", RubyNil::Value(), test_free::Props({{"scroll", true}, {"grow", 1}})}));
    int32_t id = 3;
    for (int32_t row = 0; row < 300; ++row) {
        const int32_t box = id++;
        adds->Add(RubyArray::Of({box, 2, "box", RubyNil::Value(),
                                 test_free::Props({{"layout", "row"}, {"gap", 4}, {"padding", 2}})}));
        adds->Add(RubyArray::Of({id++, box, "label", RubyNil::Value(),
                                 test_free::Props({{"text", "Mod option number " + std::to_string(row)},
                                                   {"font", kFont},
                                                   {"grow", 1}})}));
        adds->Add(RubyArray::Of({id++, box, "checkbox", RubyNil::Value(),
                                 test_free::Props({{"width", 20}, {"height", 20}})}));
    }
    auto change = RubyHash::Make();
    change->Add("add", RubyRef(adds));
    return change;
}

// `scrolled`: the report after a one-notch scroll (24 pixels) of the laid-out list, else the
// report of the first layout.
void TreeReport300(benchmark::State& state, bool scrolled) {
    TreeScene scene;
    const RubyRef add = TreeScene::Decoded(ListChange());
    const RubyRef down = TreeScene::Decoded(test_free::ScrollTo(2, 24));
    const RubyRef up = TreeScene::Decoded(test_free::ScrollTo(2, 0));
    MarshalWriter writer;
    std::vector<std::uint8_t> sink;
    const auto prepare = [&](int64_t round) {
        if (!scrolled) {
            scene.tree->Reset();
            scene.tree->TryChange(add);
            scene.tree->Settle();
        } else {
            scene.tree->TryChange(round % 2 == 0 ? down : up);
            scene.tree->Settle();
        }
    };
    scene.tree->TryChange(add);
    scene.tree->Settle();
    scene.tree->Report();
    prepare(0);
    std::shared_ptr<RubyHash> sample = scene.tree->Report();
    sink.clear();
    writer.Write(*sample, sink);
    const std::vector<std::uint8_t> bytes = sink;
    const double ruby = std::getenv("QW_BENCH_NO_RUBY") ? 0 : RubyDumpMicroseconds(bytes, scrolled ? 2000 : 200);

    int64_t round = 1;
    double total = 0;
    double reportCpu = 0;
    for (auto _ : state) {
        prepare(round++);
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadMicroseconds();
        std::shared_ptr<RubyHash> report = scene.tree->Report();
        const double reported = ThreadMicroseconds() - cpuStart;
        sink.clear();
        writer.Write(*report, sink);
        const double took = Microseconds(std::chrono::steady_clock::now() - start);
        const double cpu = ThreadMicroseconds() - cpuStart;
        reportCpu += reported;
        total += cpu;
        state.SetIterationTime(took / 1e6);
        benchmark::DoNotOptimize(sink.data());
    }
    const double ours = total / static_cast<double>(state.iterations());
    state.counters["marshal_bytes"] = static_cast<double>(bytes.size());
    state.counters["ours_us"] = ours;
    state.counters["report_us"] = reportCpu / static_cast<double>(state.iterations());
    state.counters["ruby_dump_us"] = ruby;
    state.counters["times_ruby"] = ours > 0 ? ruby / ours : 0;
}

void BM_TreeReport300First(benchmark::State& state) {
    TreeReport300(state, false);
}
BENCHMARK(BM_TreeReport300First)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_TreeReport300Scrolled(benchmark::State& state) {
    TreeReport300(state, true);
}
BENCHMARK(BM_TreeReport300Scrolled)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qw
