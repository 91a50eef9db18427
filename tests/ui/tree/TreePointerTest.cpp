/*
 * Checks how the pointer, the wheel, the right button and a held Confirm act on a component tree,
 * from the arithmetic on one track to gestures spread over several frames. The fixture turns a
 * small frame description into the request the host ticks with, and hands back the report the tree
 * posted for that tick. Reports carry changes, so an absent key means that nothing changed there,
 * and the tests compare them as text. The pointer persists from frame to frame, so many
 * expectations rest on the frames before. The last test drives the input model and the tree
 * directly, to count allocations.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/marshal/RubyNil.h"
#include "input/InputModel.h"
#include "input/ScriptInput.h"
#include "support/RecordingLog.h"
#include "support/Values.h"
#include "ui/tree/TreeEntries.h"
#include "ui/tree/Allocations.h"
#include "ui/UiHost.h"
#include "ui/tree/ComponentTree.h"

namespace qw {
namespace {

using test::Array;
using test::Hash;
using test::Nil;
using test::Add;

// The scripts' device report, with a game window that can leave the front.
class AwayInput : public ScriptInput {
public:
    // The answer is read from a plain field at the time of the call, so a test can change it
    // between two ticks through the fixture's source pointer.
    bool GameInFront() override { return front; }
    bool front = true;
};

// What the device and the game give one frame; the pointer stays where the last frame left it.
struct Frame {
    bool left = false;
    bool right = false;
    std::vector<int32_t> keys;
    int32_t wheel = 0;
    int32_t buttons = 0;

    // The setters change the frame in place and return it, so Frame().Keys({alt}).Left() builds
    // one frame with both. The reference to the temporary is good until the end of the full
    // expression, which is long enough for Tick and At, as they read the frame before they return.
    Frame& Left() {
        left = true;
        return *this;
    }
    Frame& Right() {
        right = true;
        return *this;
    }
    Frame& Keys(std::vector<int32_t> codes) {
        keys = std::move(codes);
        return *this;
    }
    Frame& Wheel(int32_t notches) {
        wheel = notches;
        return *this;
    }
    Frame& Buttons(int32_t bits) {
        buttons = bits;
        return *this;
    }
};

constexpr int32_t kConfirm = 0;
// Sets the button's bit in three groups of eight: button 0 gives 0x1 | 0x100 | 0x10000 = 0x10101.
// The tests send it on the frame a press begins and Held on the frames after it, which keeps just
// the top group, 0x10000. The button must be 0 to 7, since 8 would run into the next group.
int32_t Went(int32_t button) {
    return (1 << button) | (1 << (button + 8)) | (1 << (button + 16));
}
int32_t Held(int32_t button) {
    return 1 << (button + 16);
}

// A tree and the input model on a real host over the scripts' input source, ticked through the host.
class TreePointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        host->Add(input);
        host->Add(tree);
    }

    // One frame; answers the tree's report (null when it posted nothing).
    RubyRef Tick(const Frame& frame = {}, RubyRef change = RubyRef()) {
        // The list tells what is down in this frame, not what changed. A press is a code that the
        // frame before lacked, and a release is a frame without it, so a test holds a button by
        // passing it again on each frame. The left and right buttons travel in the same list as
        // the keys, as codes 1 and 2.
        auto held = RubyArray::Make();
        for (const int32_t key : frame.keys) {
            held->Add(key);
        }
        if (frame.left) {
            held->Add(1);
        }
        if (frame.right) {
            held->Add(2);
        }
        // Without a pointer the mouse is nil, which the tree takes as the pointer being over
        // nothing.
        const RubyRef mouse = pointer ? Array({pointer->first, pointer->second, 640, 480}) : Nil();
        auto device = Hash({{"mouse", mouse}, {"keys", held}, {"wheel", frame.wheel}});
        host->Tick(Hash({{"input", Hash({{"device", device}})},
                         {"buttons", frame.buttons},
                         {"tree", change ? change : Hash({})}}));
        RubyRef report;
        // TakeAll empties the queue, so a report can't turn up in a later frame's result. Events
        // on other topics are dropped here, and if the tree posted twice the later payload would
        // be the one returned.
        for (const BridgeEvent& e : context.Events().TakeAll()) {
            if (e.Topic == ComponentTree::EventTopic) {
                report = e.Payload.Kept();
            }
        }
        return report;
    }
    // The opening frame holds no button or key, so it also lets go of what the frame before it
    // held, but it does use the pointer as it stands.
    RubyRef Setup(RubyRef change) { return Tick({}, std::move(change)); }
    // One frame with the pointer moved first.
    RubyRef At(int32_t x, int32_t y, const Frame& frame = {}) {
        pointer = {x, y};
        return Tick(frame);
    }
    // A press and a release at the point, in two frames; answers the release's report.
    RubyRef Click(int32_t x, int32_t y) {
        // The press's report is thrown away, so hover, focus and cursor changes that it caused
        // don't show in what Click returns. Tests that check those press and release by hand.
        At(x, y, Frame().Left());
        return Tick();
    }

    // A report's entry under a key, as text ("none" when absent or when nothing was posted).
    static std::string Key(const RubyRef& report, std::string_view key) {
        // The texts "none" and "nil" differ: the first says that the tree reported no change under
        // the key, the second that it reported the value as gone, as when the pointer leaves the
        // roots or a tooltip hides.
        RubyRef found;
        return report && report->AsHash().TryGetValue(RubyRef(key), found) ? found->ToString() : "none";
    }
    static std::string Events(const RubyRef& report) { return Key(report, "events"); }
    static std::string Cues(const RubyRef& report) { return Key(report, "cues"); }

    // The order of these members matters, as they are initialised in the order declared: the host
    // takes the context's address, the input model needs the host and the source, and the tree
    // needs the host and the input model. Destruction runs backwards, so the context goes after
    // the members built on it.
    BridgeContext context{1, std::make_shared<test::RecordingLog>(), 1024};
    std::shared_ptr<UiHost> host = UiHost::Make(&context);
    std::shared_ptr<AwayInput> source = std::make_shared<AwayInput>();
    std::shared_ptr<InputModel> input = std::make_shared<InputModel>(host.get(), source);
    std::shared_ptr<ComponentTree> tree = ComponentTree::Make(host.get(), input, nullptr, nullptr, nullptr);
    std::optional<std::pair<int32_t, int32_t>> pointer;
};

using Props = std::initializer_list<std::pair<std::string_view, RubyRef>>;

// The properties given over the defaults.
RubyRef With(Props defaults, Props props) {
    // The defaults go in first, so that a later Set on the same key replaces them: Window(5,
    // {{"at", Array({100, 0})}}) moves to x 100 and keeps its width of 200.
    auto hash = RubyHash::Make();
    for (const auto& [key, value] : defaults) {
        hash->Set(key, value);
    }
    for (const auto& [key, value] : props) {
        hash->Set(key, value);
    }
    return hash;
}

// A window at the top left, 200 wide, its parts 20 high stacked from its top.
RubyRef Window(int32_t id, Props props = {}) {
    return Add(id, Nil(), "window", With({{"at", Array({0, 0})}, {"width", 200}}, props));
}

// With the default height the first part of a window covers y 0 to 20 and the second 20 to 40,
// which is why the tests point at y 5 for one and y 25 for the other.
RubyRef Part(int32_t id, int32_t parent, std::string_view kind, Props props = {}) {
    return Add(id, parent, kind, With({{"height", 20}}, props));
}

// Where a screen x falls on a component's own geometry; the sums run in 64 bits, so components laid
// out at the ends of the 32-bit range and script-given numbers there answer as they would anywhere.
TEST(TreePointerGeometryTest, ArrowsTracksAndCellsAtAnX) {
    struct Row {
        const char* label;
        int32_t rectX;
        int32_t width;
        int64_t x;
        std::optional<int32_t> min, max;
        int32_t step;
        std::pair<int32_t, int32_t> track;
        int32_t cells;
        int32_t arrows;
        int32_t value;                 // ValueAt
        std::optional<int32_t> cell;   // CellAt (with Cells)
        int32_t arrow;                 // ArrowAt (with NumberArrows)
    };
    // In the inset row the track starts at 10 + 10 = 20 and has 200 - 10 - 30 = 160 pixels, so x
    // 60 is 40 pixels in, a quarter of the way, and gives 25. In cells that is 40 / 20 = 2,
    // counted from one as 3. CellAt has no cap on the right, so x 500 gives 500 / 20 + 1 = 26,
    // while left of the track there is no cell.
    const Row rows[] = {
        {"the middle of a plain track", 0, 200, 100, 0, 100, 1, {0, 0}, 20, 16, 50, 6, 0},
        {"left of the track holds at the low end", 0, 200, -40, 0, 100, 1, {0, 0}, 20, 16, 0, std::nullopt, -1},
        {"right of the track holds at the high end", 0, 200, 500, 0, 100, 1, {0, 0}, 20, 16, 100, 26, 1},
        {"a track inset at both ends", 10, 200, 60, 0, 100, 1, {10, 30}, 20, 16, 25, 3, 0},
        {"a quarter rounds half away from zero", 0, 8, 1, 0, 3, 1, {0, 0}, 4, 2, 0, 1, -1},
        {"onto the slider's steps", 0, 200, 130, 0, 100, 25, {0, 0}, 50, 0, 75, 3, 0},
        {"no room on the track counts one pixel", 0, 10, 7, 0, 100, 1, {6, 6}, 0, 5, 100, std::nullopt, 1},
        {"no maximum keeps the minimum", 0, 200, 150, 7, std::nullopt, 1, {0, 0}, 20, 16, 7, std::nullopt, 0},
        {"the whole 32-bit range", 0, 200, 200, INT_MIN, INT_MAX, 1, {0, 0}, 1, 16, INT_MAX, 201, 1},
        {"the whole range at its middle", 0, 200, 100, INT_MIN, INT_MAX, 1, {0, 0}, 1, 16, -1, 101, 0},
        {"a component at the far left", INT_MIN, INT_MAX, int64_t{INT_MIN} + 10, 0, 10, 1, {0, 0}, 2, 4, 0, 6, 0},
        {"an x far left of a track at the far right", INT_MAX - 10, 10, int64_t{INT_MIN} + 2, 0, 100, 1, {0, 0}, 1,
         4, 0, std::nullopt, -1},
        {"a track start past the end of the range", 0, INT_MAX, 5, 0, 10, 1, {INT_MAX, 0}, 1, 4, 0, std::nullopt,
         0},
    };
    for (const Row& row : rows) {
        Node slider(1, NodeKind::Slider);
        slider.Rect = LayoutRect{row.rectX, 0, row.width, 20};
        slider.NumberMin = row.min;
        slider.NumberMax = row.max;
        slider.NumberStep = row.step;
        slider.Track = row.track;
        // The rounding applies to the value and not to the distance from the minimum: the middle
        // of the whole range is INT_MIN + 4294967295 / 2 = -0.5, which rounds away from zero to
        // -1. Steps come on top: x 130 of 200 is 65, or 2.6 steps of 25, and lands on 75.
        EXPECT_EQ(row.value, ComponentTree::ValueAt(slider, row.x)) << row.label;
        slider.Cells = row.cells;
        EXPECT_EQ(row.cell, ComponentTree::CellAt(slider, row.x)) << row.label;
        Node field(2, NodeKind::NumericField);
        field.Rect = slider.Rect;
        // With 16 pixels at each end of a field 200 wide, x 100 lies between the arrows and gives
        // 0. Past either end of the field the nearer arrow still answers, with -1 or 1.
        field.NumberArrows = row.arrows;
        EXPECT_EQ(row.arrow, ComponentTree::ArrowAt(field, row.x)) << row.label;
    }
}

TEST(TreePointerGeometryTest, NoRectNoCellsAndTypingAnswerTheirDefaults) {
    Node slider(1, NodeKind::Slider);
    slider.Number = 42;
    slider.Cells = 10;
    // The maximum is set so that the missing rect alone explains the empty cell below, since
    // CellAt answers none without a maximum too.
    slider.NumberMax = 5;
    EXPECT_EQ(42, ComponentTree::ValueAt(slider, 5));
    EXPECT_EQ(std::nullopt, ComponentTree::CellAt(slider, 5));
    slider.Rect = LayoutRect{0, 0, 100, 20};
    slider.Cells = 0;
    EXPECT_EQ(std::nullopt, ComponentTree::CellAt(slider, 5));
    Node field(2, NodeKind::NumericField);
    field.NumberArrows = 10;
    EXPECT_EQ(0, ComponentTree::ArrowAt(field, 0));
    field.Rect = LayoutRect{0, 0, 100, 20};
    // Once the field has a rect, x 0 lies on its lower arrow. While the field is typing the same
    // point gives 0, so a click there can't step the number.
    EXPECT_EQ(-1, ComponentTree::ArrowAt(field, 0));
    field.Typing = true;
    EXPECT_EQ(0, ComponentTree::ArrowAt(field, 0));
}

TEST_F(TreePointerTest, OverHoverAndTheStateBitsFollowThePointer) {
    Setup(Hash({{"add", Array({Window(1), Part(2, 1, "button"), Part(3, 1, "button")})}}));
    // The window focused its first button when it opened.
    RubyRef report = At(10, 5);
    EXPECT_EQ("1", Key(report, "over"));
    EXPECT_EQ("[[2, \"hover\", true]]", Events(report));
    // The state bits add up: 1 for hover, 2 for pressed and 4 for focus. Here 5 is the focus from
    // the opening plus the new hover. The press further down takes button 3 from 1 to 7, and
    // button 2 drops from 4 to 0 as it loses the focus.
    EXPECT_EQ("{2=>5}", Key(report, "states"));
    report = At(10, 25);
    EXPECT_EQ("none", Key(report, "over"));
    EXPECT_EQ("[[2, \"hover\", false], [3, \"hover\", true]]", Events(report));
    EXPECT_EQ("{3=>1, 2=>4}", Key(report, "states"));
    report = Tick(Frame().Left());
    EXPECT_EQ("[[2, \"blur\"], [3, \"focus\"]]", Events(report));
    EXPECT_EQ("{3=>7, 2=>0}", Key(report, "states"));
    report = Tick();
    EXPECT_EQ("[[3, \"click\"]]", Events(report));
    EXPECT_EQ("[\"ok\"]", Cues(report));
    EXPECT_EQ("{3=>5}", Key(report, "states"));
    EXPECT_EQ(nullptr, Tick().get()) << "a still pointer posts nothing";
    // From here the frames send a nil mouse. The hover bit goes, 5 to 4, but the focus stays where
    // the click put it.
    pointer.reset();
    report = Tick();
    EXPECT_EQ("nil", Key(report, "over"));
    EXPECT_EQ("[[3, \"hover\", false]]", Events(report));
    EXPECT_EQ("{3=>4}", Key(report, "states"));
}

TEST_F(TreePointerTest, WithAltHeldOnlyOverFollowsThePointer) {
    constexpr int32_t alt = 164;
    Setup(Hash({{"add", Array({Window(1), Part(2, 1, "button")})}}));
    RubyRef report = At(10, 5, Frame().Keys({alt}));
    EXPECT_EQ("1", Key(report, "over"));
    EXPECT_EQ("none", Events(report));
    EXPECT_EQ(nullptr, Tick(Frame().Keys({alt}).Left()).get()) << "no press, so no state bit and no event";
    EXPECT_EQ(nullptr, Tick(Frame().Keys({alt})).get()) << "and no click";
    // Letting go of Alt is enough to bring the hover, though the pointer hasn't moved since the
    // first frame.
    const RubyRef let = Tick();
    EXPECT_EQ("[[2, \"hover\", true]]", Events(let));
    EXPECT_EQ("{2=>5}", Key(let, "states"));
}

TEST_F(TreePointerTest, APressRaisesTheRootUnderIt) {
    Setup(Hash({{"add", Array({Window(1), Window(5, {{"at", Array({100, 0})}}), Part(2, 1, "button"),
                               Part(6, 5, "button")})}}));
    // Root 1 spans x 0 to 200 and root 5 spans 100 to 300, so x 50 meets just root 1 and x 250
    // just root 5. The order lists the raised root last.
    RubyRef report = At(50, 5, Frame().Left());
    EXPECT_EQ("[5, 1]", Key(report, "order"));
    report = At(250, 5, Frame().Left());  // held: no new press
    EXPECT_EQ("none", Key(report, "order"));
    // Without this release the next frame would go on holding the button, and no root would be
    // raised.
    Tick();
    report = At(250, 5, Frame().Left());
    EXPECT_EQ("[1, 5]", Key(report, "order"));
}

TEST_F(TreePointerTest, AClickComesOnTheReleaseOverThePressedComponentOnly) {
    Setup(Hash({{"add", Array({Window(1), Part(2, 1, "button"), Part(3, 1, "button")})}}));
    At(10, 5, Frame().Left());
    // The button stays down while the pointer crosses to button 3, so button 2 falls from 7 to 4
    // and button 3 shows hover without pressed. The release there clicks neither of them.
    RubyRef report = At(10, 25, Frame().Left());
    EXPECT_EQ("{3=>1, 2=>4}", Key(report, "states")) << "pressed shows only while the pointer stays on it";
    report = Tick();
    EXPECT_EQ("none", Events(report));
    EXPECT_EQ("none", Cues(report));
    EXPECT_EQ("[[2, \"click\"]]", Events(Click(10, 5)));
}

TEST_F(TreePointerTest, APressBelowARootThatClosesOutsideClosesIt) {
    struct Row {
        bool guards;
        const char* events;
        const char* cues;
        bool stays;
        const char* again;  // the press and release that follow
    };
    const Row rows[] = {
        // The focus was in the closed root, so it goes back to the root below.
        {false, "[[5, \"close\", \"outside\"], [2, \"focus\"]]", "[\"cancel\"]", false, "[[2, \"click\"]]"},
        {true, "[[5, \"cancel\", \"outside\"]]", "none", true, "[[5, \"cancel\", \"outside\"]]"},
    };
    for (const Row& row : rows) {
        tree->Reset();
        Setup(Hash({{"add", Array({Window(1), Part(2, 1, "button"),
                                   Window(5, {{"at", Array({300, 0})}, {"close_outside", true},
                                              {"cancel_guard", row.guards}}),
                                   Part(6, 5, "button")})}}));
        // Root 5 starts at x 300, so x 10 is outside it and over button 2 of root 1. The pointer
        // arrives a frame before the press, which keeps the hover out of the press's report.
        At(10, 5);
        RubyRef report = Tick(Frame().Left());
        EXPECT_EQ(row.events, Events(report)) << row.guards;
        EXPECT_EQ(row.cues, Cues(report)) << row.guards;
        EXPECT_EQ(row.stays, tree->Find(5) != nullptr) << row.guards;
        EXPECT_EQ("none", Events(Tick())) << "the press went no further, so its release clicks nothing";
        report = Tick(Frame().Left());
        // A root that guards cancel is asked again on the press itself. The other one is gone by
        // then, so button 2 takes the press and clicks on the release, and the extra frame is
        // ticked just for that case.
        EXPECT_EQ(row.again, Events(row.stays ? report : Tick())) << row.guards;
    }
}

// A list's cursor follows the pointer outside layer windows, so one click chooses a row; in a layer
// window a press moves the cursor and a click on the cursor row chooses it.
TEST_F(TreePointerTest, ListRowsAreFollowedOrHoveredAndChosenByClicks) {
    struct Row {
        const char* label;
        bool layer;
        std::optional<bool> follows;
        const char* moved;
        const char* pressed;
        const char* released;
        const char* left;
    };
    // The point at y 25 lies in row 1 of the 20 pixel rows. A hovered row is reported apart from
    // the cursor and goes to -1 when the pointer leaves, while a followed row is the cursor itself
    // and stays, so leaving reports just the lost hover.
    const char* followed = "[[2, \"hover\", true], [2, \"change\", 1]]";
    const char* hovered = "[[2, \"hover\", true], [2, \"hover_row\", 1]]";
    const char* change = "[[2, \"change\", 1]]";
    const char* submit = "[[2, \"submit\", 1]]";
    const char* gone = "[[2, \"hover\", false]]";
    const char* goneRow = "[[2, \"hover\", false], [2, \"hover_row\", -1]]";
    const Row rows[] = {
        {"outside layer windows", false, std::nullopt, followed, "none", submit, gone},
        {"in a layer window", true, std::nullopt, hovered, change, "none", goneRow},
        {"in a layer window told to follow", true, true, followed, "none", submit, gone},
        {"outside, told not to follow", false, false, hovered, change, "none", goneRow},
    };
    for (const Row& row : rows) {
        tree->Reset();
        pointer.reset();
        Setup(Hash({{"add",
                     Array({Window(1, {{"layer", row.layer}}),
                            Part(2, 1, "list",
                                 {{"rows", 3}, {"height", 60}, {"row_height", 20}, {"index", 0},
                                  {"follow_pointer", row.follows ? RubyRef(*row.follows) : Nil()}})})},
                    {"focus", 2}}));
        EXPECT_EQ(row.moved, Events(At(10, 25))) << row.label;
        EXPECT_EQ(row.pressed, Events(Tick(Frame().Left()))) << row.label;
        EXPECT_EQ(row.released, Events(Tick())) << row.label;
        // Past the double-click time, so the second click is a click of its own.
        for (int i = 0; i < InputModel::DoubleClickFrames; ++i) {
            Tick();
        }
        // By now the cursor is on row 1 in each case, so the press changes nothing and both kinds
        // of list answer alike.
        EXPECT_EQ("none", Events(Tick(Frame().Left()))) << row.label;
        EXPECT_EQ(submit, Events(Tick())) << row.label << ": a click on the cursor row chooses it";
        EXPECT_EQ(row.left, Events(At(300, 300))) << row.label;
    }
}

TEST_F(TreePointerTest, ADoubleClickOnARowSubmitsOnce) {
    Setup(Hash({{"add", Array({Window(1), Part(2, 1, "list", {{"rows", 3}, {"height", 60}, {"row_height", 20}})})}}));
    EXPECT_EQ("[[2, \"hover\", true], [2, \"change\", 1]]", Events(At(10, 25)));
    EXPECT_EQ("none", Events(Tick(Frame().Left())));
    EXPECT_EQ("[[2, \"submit\", 1]]", Events(Tick()));
    EXPECT_EQ("none", Events(Tick(Frame().Left())));
    EXPECT_EQ("none", Events(Tick())) << "the double click's second release";
    // Waiting out the double-click time makes the next click a single one again, which shows that
    // the missing submit belonged to the pair of clicks and not to the row.
    for (int i = 0; i < InputModel::DoubleClickFrames; ++i) {
        Tick();
    }
    EXPECT_EQ("[[2, \"submit\", 1]]", Events(Click(10, 25)));
}

TEST_F(TreePointerTest, DraggingARowOffAReorderingListCarriesIt) {
    Setup(Hash({{"add", Array({Window(1, {{"layer", true}}),
                               Part(2, 1, "list",
                                    {{"rows", 4}, {"height", 80}, {"row_height", 20}, {"reorder", true},
                                     {"disabled_rows", Array({3})}})})}}));
    // With rows of 20 pixels, y 5, 25 and 45 are rows 0, 1 and 2, and y 65 is the disabled row 3.
    // The press alone doesn't carry: the carry is reported, with the row it began on, once the
    // pressed pointer enters another row, and the drop names the row reached.
    EXPECT_EQ("[[2, \"hover\", true], [2, \"hover_row\", 0], [2, \"change\", 0]]",
              Events(At(10, 5, Frame().Left())));
    // While the list carries, the cursor follows the pointer and no row is hovered.
    EXPECT_EQ("[[2, \"carry\", 0], [2, \"change\", 1], [2, \"hover_row\", -1]]",
              Events(At(10, 25, Frame().Left())));
    EXPECT_EQ("[[2, \"change\", 2]]", Events(At(10, 45, Frame().Left())));
    RubyRef report = Tick();
    EXPECT_EQ("[[2, \"drop\", 2]]", Events(report));
    EXPECT_EQ("[\"ok\"]", Cues(report));
    EXPECT_FALSE(tree->Find(2)->Moving);
    // A disabled row is not carried.
    At(10, 65, Frame().Left());
    // The button is still down, yet the move off the disabled row just hovers row 2, so the
    // release has nothing to drop.
    EXPECT_EQ("[[2, \"hover_row\", 2]]", Events(At(10, 45, Frame().Left())));
    EXPECT_EQ("none", Events(Tick()));
    EXPECT_FALSE(tree->Find(2)->Moving);
}

TEST_F(TreePointerTest, ASliderFollowsThePressedPointerUntilReleaseOrReset) {
    // The declaration is kept in a variable because the same tree is declared again after the
    // reset.
    const RubyRef add = Hash({{"add", Array({Window(1), Part(2, 1, "slider", {{"number_max", 100}})})}});
    Setup(add);
    // The slider is as wide as its window, 200 pixels for 0 to 100, so x 100 gives 50 and x 150
    // gives 75. The drag goes on at x 300, which is outside the slider.
    EXPECT_EQ("[[2, \"hover\", true], [2, \"number\", 50]]", Events(At(100, 5, Frame().Left())));
    EXPECT_EQ("[[2, \"number\", 75]]", Events(At(150, 5, Frame().Left())));
    EXPECT_EQ("[[2, \"number\", 100]]", Events(At(300, 5, Frame().Left()))) << "held beyond its end";
    // The frame of the release no longer drags: x 40 would be 20, but the number stays at 100.
    EXPECT_EQ("none", Events(At(40, 5)));
    EXPECT_EQ(100, tree->Find(2)->Number);
    // After a reset the slider dragged is forgotten, also when the scripts declare its id again.
    At(100, 5, Frame().Left());
    EXPECT_EQ(50, tree->Find(2)->Number);
    // The reset comes through its topic, as a call over the bridge, and not by tree->Reset(). The
    // button stays held across it, so no new press begins. Were the old drag still remembered, the
    // move to x 150 would set the new slider to 75.
    const std::string_view topic = ComponentTree::ResetTopic;
    std::vector<uint8_t> reply(256);
    context.Call({reinterpret_cast<const uint8_t*>(topic.data()), topic.size()}, test::Dump(Nil()), reply);
    Tick(Frame().Left(), add);
    EXPECT_EQ("none", Events(At(150, 5, Frame().Left())));
    EXPECT_EQ(0, tree->Find(2)->Number);
}

TEST_F(TreePointerTest, ARatingPreviewsItsCellsAndAClickOnTheChosenOneClearsIt) {
    Setup(Hash({{"add", Array({Window(1), Part(2, 1, "slider",
                                                {{"cells", 20}, {"number_max", 5}, {"number_min", 0},
                                                 {"number", 3}, {"track", Array({10, 0})}})})}}));
    // The cells begin after the 10 pixel inset, so x 5 is on none and the preview is nil. At x 55
    // the pointer is 45 pixels in, 45 / 20 = 2, which is cell 3, and at x 75 it is 65 in, cell 4.
    // At x 150 it would be cell 8, which is past the maximum of 5 and so nil as well.
    EXPECT_EQ("[[2, \"hover\", true], [2, \"preview\", nil]]", Events(At(5, 5)));
    EXPECT_EQ("[[2, \"preview\", 3]]", Events(At(55, 5)));
    EXPECT_EQ("[[2, \"preview\", 4]]", Events(At(75, 5)));
    At(75, 5, Frame().Left());
    // A rating takes its number on the release, where a plain slider takes it while pressed.
    // Choosing cell 4 again while the number is 4 puts it back to number_min, here 0.
    EXPECT_EQ("[[2, \"number\", 4]]", Events(Tick()));
    EXPECT_EQ("[[2, \"number\", 0]]", Events(Click(75, 5)));
    EXPECT_EQ("[[2, \"preview\", nil]]", Events(At(150, 5))) << "past the last cell";
    EXPECT_EQ("none", Events(Click(150, 5)));
    EXPECT_EQ("[[2, \"hover\", false], [2, \"preview\", nil]]", Events(At(300, 300)));
}

TEST_F(TreePointerTest, ANumericFieldStepsByItsArrows) {
    Setup(Hash({{"add", Array({Window(1), Part(2, 1, "numeric_field",
                                                {{"number_arrows", 16}, {"number", 5}, {"number_min", 0},
                                                 {"number_max", 6}}),
                               Part(3, 1, "button")})},
                {"focus", 3}}));
    struct Row {
        int32_t x;
        const char* events;
        const char* cues;
    };
    // The rows share one field, so their order counts: 5 goes down to 4, up to 5, stays for the
    // click between the arrows, goes up to 6, and the last click finds it at its maximum and just
    // buzzes.
    const Row rows[] = {
        {5, "[[2, \"number\", 4]]", "[\"cursor\"]"},
        {195, "[[2, \"number\", 5]]", "[\"cursor\"]"},
        {100, "none", "none"},
        {195, "[[2, \"number\", 6]]", "[\"cursor\"]"},
        {195, "none", "[\"buzzer\"]"},
    };
    for (const Row& row : rows) {
        const RubyRef report = Click(row.x, 5);
        EXPECT_EQ(row.events, Events(report)) << row.x;
        EXPECT_EQ(row.cues, Cues(report)) << row.x;
    }
}

TEST_F(TreePointerTest, TheBarPagesOnItsTrackAndScrollsByItsThumb) {
    // 20 rows of 20 pixels, 5 shown: the thumb is 25 pixels of the 100 pixel track.
    Setup(Hash({{"add", Array({Window(1), Part(2, 1, "list", {{"rows", 20}, {"height", 100}, {"row_height", 20}})})}}));
    // The thumb starts at y 0 to 25, so y 80 is on the track below it. The scroll entry holds the
    // first row shown, the rows that fit and the row count, and a page is the 5 rows that fit.
    At(195, 80);
    RubyRef report = Tick(Frame().Left());
    EXPECT_EQ("{2=>[5, 5, 20]}", Key(report, "scroll"));
    EXPECT_EQ("none", Events(report)) << "the bar takes no focus";
    Tick();
    At(195, 30, Frame().Left());  // on the thumb, now at 25 to 50, five pixels down it
    // The thumb can travel 100 - 25 = 75 pixels for the 20 - 5 = 15 rows that can be scrolled
    // past, so 5 pixels are a row. Held 5 pixels below its top, y 80 puts the top at 75, which is
    // row 15. At y 0 the top would be at -5, and the list stops at row 0.
    report = At(195, 80, Frame().Left());
    EXPECT_EQ("{2=>[15, 5, 20]}", Key(report, "scroll"));
    report = At(195, 0, Frame().Left());
    EXPECT_EQ("{2=>[0, 5, 20]}", Key(report, "scroll"));
    Tick();
    EXPECT_EQ("none", Key(At(195, 90), "scroll")) << "let go, the thumb stays";
    report = Tick(Frame().Left());
    EXPECT_EQ("{2=>[5, 5, 20]}", Key(report, "scroll")) << "a press below the thumb pages down";
    Tick();
    EXPECT_EQ("{2=>[0, 5, 20]}", Key(At(195, 10, Frame().Left()), "scroll")) << "and one above it pages up";
}

TEST_F(TreePointerTest, TheWheelStepsNumbersScrollsListsAndBoxesOrIsTold) {
    struct Row {
        const char* label;
        int32_t notches;
        const char* events;
        const char* scroll;
    };
    // The parts stack to y 0 to 20 for the field, 20 to 120 for the list, 120 to 170 for box 4 and
    // 170 to 220 for box 6. The points used below follow from that, so a changed height moves
    // them.
    Setup(Hash({{"add", Array({Window(1, {{"height", 300}}),
                               Part(2, 1, "numeric_field", {{"number", 5}}),
                               Part(3, 1, "list", {{"rows", 20}, {"height", 100}, {"row_height", 20}}),
                               Part(4, 1, "box", {{"scroll", true}, {"height", 50}}),
                               Part(5, 4, "label", {{"height", 200}}),
                               Part(6, 1, "box", {{"wheel_told", true}, {"scroll", true}, {"height", 50}}),
                               Part(7, 6, "list", {{"rows", 20}, {"height", 100}, {"enabled", false}})})}}));
    At(100, 5);
    // A number steps once a tick however many notches came: -2 takes 6 to 5, not to 4.
    const Row numbers[] = {
        {"up steps a number up", 1, "[[2, \"number\", 6]]", "none"},
        {"down steps it down", -2, "[[2, \"number\", 5]]", "none"},
    };
    for (const Row& row : numbers) {
        const RubyRef report = Tick(Frame().Wheel(row.notches));
        EXPECT_EQ(row.events, Events(report)) << row.label;
        EXPECT_EQ(row.scroll, Key(report, "scroll")) << row.label;
    }
    At(100, 50);
    // The move to y 50 put the cursor on row 1. Scrolling down two rows makes row 2 the first one
    // shown, so the cursor is brought along to 2. Scrolling back by one leaves row 2 in view, so
    // no change is reported.
    const Row lists[] = {
        {"down scrolls a list a row a notch", -2, "[[3, \"change\", 2]]", "{3=>[2, 5, 20]}"},
        {"up scrolls it back", 1, "none", "{3=>[1, 5, 20]}"},
    };
    for (const Row& row : lists) {
        const RubyRef report = Tick(Frame().Wheel(row.notches));
        EXPECT_EQ(row.events, Events(report)) << row.label;
        EXPECT_EQ(row.scroll, Key(report, "scroll")) << row.label;
    }
    At(100, 130);
    // For a box the scroll entry is in pixels: 24 scrolled, 50 in view and 200 of content from the
    // label.
    EXPECT_EQ("{4=>[24, 50, 200]}", Key(Tick(Frame().Wheel(-1)), "scroll")) << "a box scrolls 24 pixels a notch";
    At(100, 180);
    // Box 6 is set to scroll too, but being told comes first, so the notch goes out as an event
    // and nothing scrolls.
    const RubyRef told = Tick(Frame().Wheel(-1));
    EXPECT_EQ("[[6, \"wheel\", -1]]", Events(told)) << "the disabled list is passed over, the box is told";
    EXPECT_EQ("none", Key(told, "scroll"));
}

// The right button asks the context part under it for its menu, refuses on what is disabled there,
// and elsewhere cancels as the pad's Cancel would.
TEST_F(TreePointerTest, RightPressesAskForTheContextMenuOrCancel) {
    Setup(Hash({{"add", Array({Window(1, {{"layer", true}}), Part(2, 1, "box", {{"context_menu", true}, {"height", 60}}),
                               Part(3, 2, "list",
                                    {{"rows", 3}, {"height", 60}, {"row_height", 20}, {"disabled_rows", Array({2})}}),
                               Part(4, 1, "button")})},
                {"focus", 4}}));
    At(10, 25);
    RubyRef report = Tick(Frame().Right());
    // The focus and the cursor move before the context event goes out, so whoever answers it finds
    // row 1 chosen already. The event names box 2, which has the menu, and not the list under the
    // pointer, and it gives the pointer's position.
    EXPECT_EQ("[[4, \"blur\"], [3, \"focus\"], [3, \"change\", 1], [2, \"context\", 10, 25]]", Events(report));
    Tick();
    At(10, 45);
    report = Tick(Frame().Right());
    EXPECT_EQ("none", Events(report)) << "a disabled row";
    EXPECT_EQ("[\"buzzer\"]", Cues(report));
    At(10, 65);  // on the button, outside the context part: a cancel
    report = Tick(Frame().Right());
    EXPECT_EQ("[[1, \"close\"]]", Events(report));
    EXPECT_EQ("[\"cancel\"]", Cues(report));
    EXPECT_EQ(nullptr, tree->Find(1));
}

// A right press on nothing is the pad's Cancel for a layer: typing stops, a carried row is let go, and
// otherwise the root closes (or is asked, when it guards cancel).
TEST_F(TreePointerTest, ARightPressOnNothingCancelsInALayer) {
    struct Row {
        const char* label;
        bool layer;
        bool guards;
        std::string_view kind;
        bool moving;
        const char* events;
        const char* cues;
    };
    const Row rows[] = {
        {"a typing field rests", true, false, "text_field", false, "[[2, \"rest\"]]", "[\"cancel\"]"},
        {"a carried row is let go", true, false, "list", true, "[[2, \"uncarry\"]]", "[\"cancel\"]"},
        {"else the root closes", true, false, "button", false, "[[1, \"close\"]]", "[\"cancel\"]"},
        {"or is asked when it guards", true, true, "button", false, "[[1, \"cancel\"]]", "none"},
        {"no layer: nothing", false, false, "button", false, "none", "none"},
    };
    for (const Row& row : rows) {
        tree->Reset();
        pointer.reset();
        Setup(Hash({{"add", Array({Window(1, {{"layer", row.layer}, {"cancel_guard", row.guards}}),
                                   Part(2, 1, row.kind, {{"rows", 3}, {"moving", row.moving}})})},
                    {"focus", 2}}));
        // This point is off the 200 pixel wide window, so the press meets no component, and what
        // happens depends on the focused part 2 and on its root.
        At(300, 300);
        const RubyRef report = Tick(Frame().Right());
        EXPECT_EQ(row.events, Events(report)) << row.label;
        EXPECT_EQ(row.cues, Cues(report)) << row.label;
        Tick();
    }
}

TEST_F(TreePointerTest, HoldingThePadsConfirmOpensTheContextMenuAtTheCursorRow) {
    Setup(Hash({{"add", Array({Window(1, {{"layer", true}, {"at", Array({10, 10})}}),
                               Part(2, 1, "box", {{"context_menu", true}, {"height", 100}}),
                               Part(3, 2, "list", {{"rows", 5}, {"height", 100}, {"row_height", 20}, {"index", 1}})})},
                {"focus", 3}}));
    Tick();
    // The press posts nothing yet: under a context part, the release or the hold time decides
    // whether it was a Confirm or a call for the menu.
    EXPECT_EQ(nullptr, Tick(Frame().Buttons(Went(kConfirm))).get());
    for (int tick = 1; tick < ComponentTree::ContextHoldTicks; ++tick) {
        ASSERT_EQ(nullptr, Tick(Frame().Buttons(Held(kConfirm))).get()) << tick;
    }
    // The list's top is at y 10, so row 1 covers 30 to 50, and the menu is asked for at that row's
    // left and lower edges, 10 and 50. This is held frame number ContextHoldTicks, counted after
    // the frame of the press.
    EXPECT_EQ("[[2, \"context\", 10, 50]]", Events(Tick(Frame().Buttons(Held(kConfirm)))));
    EXPECT_EQ(nullptr, Tick(Frame().Buttons(Held(kConfirm))).get()) << "opened once";
    Tick();
    // Let go sooner, and the hold was a Confirm.
    Tick(Frame().Buttons(Went(kConfirm)));
    for (int tick = 1; tick < 10; ++tick) {
        Tick(Frame().Buttons(Held(kConfirm)));
    }
    const RubyRef report = Tick();
    EXPECT_EQ("[[3, \"submit\", 1]]", Events(report));
    EXPECT_EQ("[\"ok\"]", Cues(report));
}

TEST_F(TreePointerTest, ATooltipShowsAfterThirtyStillTicksAndHidesOnTheNextMove) {
    Setup(Hash({{"add", Array({Window(1), Part(2, 1, "box", {{"tooltip", true}, {"height", 40}}),
                               Part(3, 2, "button")})}}));
    At(10, 5);
    // The frame that moves the pointer doesn't count as still. TooltipFrames - 1 quiet frames
    // follow it, and the one after them shows the tooltip.
    for (int tick = 1; tick < ComponentTree::TooltipFrames; ++tick) {
        ASSERT_EQ("none", Key(Tick(), "tooltip")) << tick;
    }
    // The pointer is on button 3, but the tooltip belongs to its parent, box 2. The entry gives
    // the owner's id and the pointer's position.
    EXPECT_EQ("[2, 10, 5]", Key(Tick(), "tooltip")) << "the owner is the nearest component with a tooltip";
    EXPECT_EQ("none", Key(Tick(), "tooltip"));
    EXPECT_EQ("nil", Key(At(11, 5), "tooltip"));
    // After a press no tooltip comes until the pointer moves.
    Tick(Frame().Left());
    // Running for twice the usual wait tells a tooltip that is held back from one that merely
    // starts its wait again on the press or the release.
    for (int tick = 0; tick < 2 * ComponentTree::TooltipFrames; ++tick) {
        ASSERT_EQ("none", Key(Tick(), "tooltip")) << tick;
    }
    At(12, 5);
    for (int tick = 1; tick < ComponentTree::TooltipFrames; ++tick) {
        Tick();
    }
    EXPECT_EQ("[2, 12, 5]", Key(Tick(), "tooltip"));
}

TEST_F(TreePointerTest, AwayFromTheFrontThePointerLeavesEverything) {
    Setup(Hash({{"add", Array({Window(1, {{"layer", true}}), Part(2, 1, "list",
                                                                   {{"rows", 3}, {"height", 60}, {"tooltip", true}})})}}));
    At(10, 25);
    // The pointer rests long enough for the tooltip to be up, so that leaving the front has one to
    // hide.
    for (int tick = 0; tick < ComponentTree::TooltipFrames; ++tick) {
        Tick();
    }
    source->front = false;
    const RubyRef report = Tick();
    EXPECT_EQ("nil", Key(report, "over"));
    EXPECT_EQ("[[2, \"hover\", false], [2, \"hover_row\", -1]]", Events(report));
    EXPECT_EQ("nil", Key(report, "tooltip"));
    EXPECT_EQ(nullptr, Tick().get());
    source->front = true;
    // The hover comes back at once at the resting pointer, with no move needed.
    EXPECT_EQ("[[2, \"hover\", true], [2, \"hover_row\", 1]]", Events(Tick()));
}

// A pointer resting over a list row of a window, a rating and a tooltip: each tick hit-tests, keeps
// hover, the hovered row, the preview and the tooltip's rest, and allocates nothing once the tooltip
// has shown.
TEST(TreePointerIdleTest, APointerRestingOnTheTreeAllocatesNothing) {
    const RubyRef nil = Nil();
    BridgeContext context{1, std::make_shared<test::RecordingLog>(), 1024};
    std::shared_ptr<UiHost> host = UiHost::Make(&context);
    auto input = std::make_shared<InputModel>(host.get(), std::make_shared<ScriptInput>());
    std::shared_ptr<ComponentTree> tree = ComponentTree::Make(host.get(), input, nullptr, nullptr, nullptr);
    const RubyRef add = Hash(
        {{"add", Array({Array({1, nil, "window", nil, Hash({{"at", Array({0, 0})}, {"width", 200}, {"layer", true}})}),
                        Array({2, 1, "list", nil, Hash({{"rows", 40}, {"height", 100}, {"tooltip", true}})}),
                        Array({3, 1, "slider", nil, Hash({{"height", 20}, {"cells", 20}, {"number_max", 5}})})})}});
    // This value and the frame below are built before the counted ticks, so the count doesn't
    // include the test's own requests.
    const RubyRef empty = Hash({});
    struct Row {
        int32_t y;
        const char* seen;  // what the warm-up reported
    };
    // The list covers y 0 to 100 and the slider 100 to 120, so y 50 rests on the list's tooltip
    // and y 110 on the rating, where x 30 gives 30 / 20 + 1 = cell 2.
    for (const Row row : {Row{50, "\"tooltip\"=>[2, 30, 50]"}, Row{110, "[3, \"preview\", 2]"}}) {
        const int32_t y = row.y;
        const RubyRef frame = Hash({{"device", Hash({{"mouse", Array({30, y, 640, 480})}, {"keys", Array({})}})}});
        tree->Reset();
        input->Tick(frame);
        tree->Tick(add);
        // After the tick that declares the tree this runs TooltipFrames + 1 more, so the tooltip
        // has shown and the tree has come to rest before the counting starts.
        for (int32_t i = 0; i <= ComponentTree::TooltipFrames; ++i) {
            input->Tick(frame);
            tree->Tick(empty);
        }
        std::string warm;
        // Taking the events here leaves the queue empty, so the count at the end sees just the
        // measured ticks. The text gathered shows that the pointer really met its component, since
        // a tree that was missed would also allocate nothing.
        for (const BridgeEvent& e : context.Events().TakeAll()) {
            warm += e.Payload->ToString();
        }
        EXPECT_NE(std::string::npos, warm.find(row.seen)) << warm;
        long taken = 0;
        for (int32_t i = 0; i < 10; ++i) {
            input->Tick(frame);
            // The input model ticks before the counter is read, so its own work isn't charged to
            // the tree.
            const long before = test::CountedAllocations();
            tree->Tick(empty);
            taken += test::CountedAllocations() - before;
        }
        EXPECT_EQ(0, taken) << y;
        EXPECT_EQ(0u, context.Events().Count()) << y;
    }
}

}  // namespace
}  // namespace qw
