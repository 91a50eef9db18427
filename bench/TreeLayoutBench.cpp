// One full layout of a component tree as the tree's settle runs it: Begin (a cold memo), PlaceRoot,
// Fold and Arrange of a window of about 1,000 components mixing rows, columns, grids, wrapped rows
// and text labels measured with learned widths (some wrapped). The folding variant adds one form
// step and a measuring box of three copies, and forgets the size it folded for on every pass, so
// every pass folds afresh. Both report the heap allocations of a pass (none once warm).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "bridge/BridgeContext.h"
#include "bridge/IBridgeLog.h"
#include "ui/UiHost.h"
#include "ui/text/UiText.h"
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

}  // namespace
}  // namespace qw
