/*
 * Follows a button that captures a key, from the frame the capture opens to the frame it ends, by
 * ticking the host and matching the text of the tree's report. Each frame lists what is held, not
 * what changed, so a press or a release is the difference between two neighbouring frames and the
 * order of ticks matters. The last tests cover two captures at once and the hotkey table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/marshal/RubyArray.h"
#include "bridge/marshal/RubyHash.h"
#include "bridge/marshal/RubyNil.h"
#include "input/InputModel.h"
#include "input/ScriptInput.h"
#include "options/KeyNames.h"
#include "support/RecordingLog.h"
#include "support/Values.h"
#include "ui/tree/TreeEntries.h"
#include "ui/UiButtons.h"
#include "ui/UiHost.h"
#include "ui/tree/ComponentTree.h"

namespace qw {
namespace {

using test::Array;
using test::Hash;
using test::Nil;
using test::Add;

// The first bindable key the default assignment judges so; 0 when there is none.
int32_t KeyJudged(const ButtonAssignment& assignment, KeyNames::Verdict verdict,
                  std::vector<int32_t> skip = {}) {
    // The table is walked in order, so the same call gives the same key each time; skip is how a
    // test gets a second or third one of the same verdict.
    for (const int32_t code : KeyNames::Bindable()) {
        if (std::find(skip.begin(), skip.end(), code) == skip.end() &&
            KeyNames::Judge(code, assignment) == verdict) {
            return code;
        }
    }
    return 0;
}

// What the device and the game give one frame.
struct Frame {
    std::vector<int32_t> keys;
    int32_t buttons = 0;
    bool left = false;
    int32_t x = 0;
    int32_t y = 0;
};

// A tree and the input model on a real host over the scripts' input source, ticked through the host.
class TreeCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        host->Add(input);
        host->Add(tree);
    }

    // One frame; answers the tree's report as text ("none" when it posted nothing).
    std::string Tick(const Frame& frame, RubyRef change = RubyRef()) {
        auto held = RubyArray::Make();
        for (const int32_t key : frame.keys) {
            held->Add(key);
        }
        // The left mouse button travels among the held keys as code 1.
        if (frame.left) {
            held->Add(1);
        }
        const auto [width, height] = input->ScreenSize();
        const RubyRef device = Hash({{"mouse", Array({frame.x, frame.y, width, height})}, {"keys", held}});
        host->Tick(Hash({{"input", Hash({{"device", device}})},
                         {"buttons", frame.buttons},
                         {"tree", change ? change : Hash({})}}));
        std::string report = "none";
        // Taking all events empties the queue, so the answer belongs to this frame alone, and
        // events on other topics are passed over.
        for (const BridgeEvent& e : context.Events().TakeAll()) {
            if (e.Topic == ComponentTree::EventTopic) {
                report = e.Payload->ToString();
            }
        }
        return report;
    }
    std::string Tick(std::vector<int32_t> keys = {}) { return Tick(Frame{std::move(keys)}); }

    // A window 1 holding the button 2 that captures, with the code 200 owned by "map".
    void OpenCapture() {
        // The owned code is whatever bound holds at this moment, so a test that needs an owner
        // sets it beforehand. The frame has no keys down, so the capture opens with nothing held.
        auto taken = RubyHash::Make();
        taken->Set(RubyRef(bound), RubyRef(std::string_view("map")));
        Tick(Frame{}, Hash({{"add", Array({Add(1, Nil(), "window"), Add(2, 1, "button")})},
                            {"set", Array({Array({2, Hash({{"capture", RubyRef(std::move(taken))}})})})}}));
    }

    const ButtonAssignment& Assignment() { return input->Assignment(); }

    BridgeContext context{1, std::make_shared<test::RecordingLog>(), 1024};
    std::shared_ptr<UiHost> host = UiHost::Make(&context);
    std::shared_ptr<InputModel> input =
        std::make_shared<InputModel>(host.get(), std::make_shared<ScriptInput>());
    std::shared_ptr<ComponentTree> tree = ComponentTree::Make(host.get(), input, nullptr, nullptr, nullptr);
    int32_t bound = 0;
};

TEST_F(TreeCaptureTest, ABindableKeyIsCapturedOnItsRelease) {
    const int32_t key = KeyJudged(Assignment(), KeyNames::Verdict::Bind);
    ASSERT_NE(0, key);
    OpenCapture();
    const std::string pressed = Tick({key});
    EXPECT_NE(std::string::npos, pressed.find("\"taken\"=>[" + std::to_string(key) + "]")) << pressed;
    EXPECT_EQ(std::string::npos, pressed.find("captured")) << pressed;
    EXPECT_EQ("none", Tick({key}));  // held: nothing yet
    // The captured code and the end of the capture come in one report, in that order, on the first
    // frame without the key.
    const std::string released = Tick();
    EXPECT_NE(std::string::npos,
              released.find("[[2, \"captured\", " + std::to_string(key) + "], [2, \"released\"]]"))
        << released;
    EXPECT_NE(std::string::npos, released.find("\"cues\"=>[\"ok\"]")) << released;
    EXPECT_FALSE(tree->Find(2)->CaptureTaken);
    EXPECT_EQ("none", Tick({key}));  // over: the key is no longer taken
}

// Each row: the keys of the frames after the capture opens, and the events the frames report in turn.
struct CaptureRow {
    const char* name;
    std::vector<Frame> frames;
    std::vector<std::string> events;  // "" for a frame without events
};

TEST_F(TreeCaptureTest, KeysThatKeepOrCannotBeBound) {
    const int32_t key = KeyJudged(Assignment(), KeyNames::Verdict::Bind);
    const int32_t other = KeyJudged(Assignment(), KeyNames::Verdict::Bind, {key});
    const int32_t game = KeyJudged(Assignment(), KeyNames::Verdict::Game);
    const int32_t framework = KeyJudged(Assignment(), KeyNames::Verdict::Framework);
    // Three different bindable keys are needed: one for the chord's first key, one for its second
    // and one that belongs to another hotkey.
    const int32_t owned = KeyJudged(Assignment(), KeyNames::Verdict::Bind, {key, other});
    ASSERT_TRUE(key != 0 && other != 0 && owned != 0 && game != 0 && framework != 0);
    const std::string k = std::to_string(key), o = std::to_string(other);
    // The press bit is set in the first frame only, the bit sixteen higher for as long as the
    // button is down.
    const int32_t cancel = 1 << static_cast<int>(UiButton::Cancel);
    const int32_t cancelHeld = 1 << (static_cast<int>(UiButton::Cancel) + 16);
    // Keeping is reported on the press and released once the key is up, while an owned, game or
    // framework key is refused on the press itself. A chord is refused under its first key when
    // that key goes up. The second key is still down then, but letting it go captures nothing: it
    // has to be pressed again, as in the fifth frame, and its release in the sixth is captured.
    const std::vector<CaptureRow> rows = {
        {"Escape keeps the binding and releases once up",
         {Frame{{27}}, Frame{{27}}, Frame{}},
         {"[[2, \"kept\", 27, \"key\"]]", "", "[[2, \"released\"]]"}},
        {"a second key while the first is held is a chord, and the capture goes on",
         {Frame{{key}}, Frame{{key, other}}, Frame{{other}}, Frame{}, Frame{{other}}, Frame{}},
         {"", "", "[[2, \"refused\", " + k + ", \"chord\", nil]]", "", "",
          "[[2, \"captured\", " + o + "], [2, \"released\"]]"}},
        {"a key bound to another hotkey names its owner",
         {Frame{{owned}}},
         {"[[2, \"refused\", " + std::to_string(owned) + ", \"hotkey\", \"map\"]]"}},
        {"the game's own key",
         {Frame{{game}}},
         {"[[2, \"refused\", " + std::to_string(game) + ", \"game\", nil]]"}},
        {"the library's own key",
         {Frame{{framework}}},
         {"[[2, \"refused\", " + std::to_string(framework) + ", \"framework\", nil]]"}},
        {"the pad's Cancel keeps and releases once let go",
         {Frame{{}, cancel | cancelHeld}, Frame{{}, cancelHeld}, Frame{}},
         {"[[2, \"kept\", nil, \"pad\"]]", "", "[[2, \"released\"]]"}},
    };
    for (const CaptureRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Some rows end with a key still down, so the reset is followed by an empty frame before
        // the next capture opens.
        tree->Reset();
        Tick();
        bound = owned;
        OpenCapture();
        ASSERT_EQ(row.frames.size(), row.events.size());
        for (std::size_t i = 0; i < row.frames.size(); ++i) {
            const std::string report = Tick(row.frames[i]);
            // Only events must be missing; the report may still carry other entries, such as the
            // taken keys.
            if (row.events[i].empty()) {
                EXPECT_EQ(std::string::npos, report.find("\"events\"")) << i << ": " << report;
            } else {
                // The expected text runs from the opening brackets to the closing pair, so a
                // further event in the same frame would fail the match.
                EXPECT_NE(std::string::npos, report.find("\"events\"=>" + row.events[i]))
                    << i << ": " << report;
            }
        }
    }
}

TEST_F(TreeCaptureTest, AClickInsideDoesNothingAClickOutsideKeeps) {
    Tick(Frame{}, Hash({{"screen", Array({640, 480})}}));
    OpenCapture();
    Tick(Frame{}, Hash({{"set", Array({Array({2, Hash({{"width", 100}, {"height", 40}})})})}}));
    Tick();
    ASSERT_TRUE(tree->Find(2)->Rect);
    ASSERT_GT(tree->Find(2)->Rect->Width, 0);
    const LayoutRect rect = *tree->Find(2)->Rect;
    const int32_t inX = rect.X + rect.Width / 2, inY = rect.Y + rect.Height / 2;
    EXPECT_EQ("none", Tick(Frame{{}, 0, true, inX, inY}));
    // The button goes up between the clicks, or the next frame would be a hold and not a press.
    Tick(Frame{{}, 0, false, inX, inY});
    // One pixel left of the button, or past its right edge when there is no room on the left.
    const int32_t outX = rect.X > 0 ? rect.X - 1 : rect.Right() + 1;
    const std::string clicked = Tick(Frame{{}, 0, true, outX, inY});
    EXPECT_NE(std::string::npos, clicked.find("[[2, \"kept\", nil, \"click\"]]")) << clicked;
    EXPECT_EQ(std::string::npos, Tick(Frame{{}, 0, true, outX, inY}).find("released"));
    EXPECT_NE(std::string::npos, Tick(Frame{{}, 0, false, outX, inY}).find("[[2, \"released\"]]"));
}

TEST_F(TreeCaptureTest, TheLowestIdCapturesAndNilEndsACapture) {
    // Id 5 is added and set before 3, so the order of arrival can't explain why 3 captures first.
    Tick(Frame{}, Hash({{"add", Array({Add(1, Nil(), "window"), Add(5, 1, "button"), Add(3, 1, "button")})},
                        {"set", Array({Array({5, Hash({{"capture", Hash({})}})}),
                                       Array({3, Hash({{"capture", Hash({})}})})})}}));
    EXPECT_NE(std::string::npos, Tick({27}).find("[[3, \"kept\", 27, \"key\"]]"));
    EXPECT_NE(std::string::npos, Tick().find("[[3, \"released\"]]"));
    // The next one captures; the scripts take it back, and keys then reach no capture.
    EXPECT_NE(std::string::npos, Tick({27}).find("[[5, \"kept\", 27, \"key\"]]"));
    Tick(Frame{}, Hash({{"set", Array({Array({5, Hash({{"capture", Nil()}})})})}}));
    EXPECT_EQ(std::string::npos, Tick({27}).find("kept"));
}

TEST_F(TreeCaptureTest, HotkeysReplaceTheTableOnlyWhenEveryPairReads) {
    const std::string good = Tick(
        Frame{}, Hash({{"hotkeys", Hash({{"map", Array({77})}, {"bag", Array({66, "No bag here."})}})}}));
    EXPECT_EQ(std::string::npos, good.find("resync")) << good;
    EXPECT_FALSE(input->Watch(77));
    EXPECT_FALSE(input->Watch(66));
    // The first row pairs a good entry with a bad one, so one bad code is enough to refuse the
    // whole table.
    const struct {
        const char* name;
        RubyRef hotkeys;
    } bad[] = {
        {"a code of 0", Hash({{"zip", Array({70})}, {"map", Array({0})}})},
        {"an empty Array", Hash({{"map", Array({})}})},
        {"no Array", Hash({{"map", 77}})},
        {"no Hash", Array({77})},
    };
    for (const auto& row : bad) {
        SCOPED_TRACE(row.name);
        // The window is there to be lost: a refused table empties the tree as well as reporting a
        // resync, and so id 1 is free again for the next row.
        Tick(Frame{}, Hash({{"add", Array({Add(1, Nil(), "window")})}}));
        const std::string report = Tick(Frame{}, Hash({{"hotkeys", row.hotkeys}}));
        EXPECT_NE(std::string::npos, report.find("\"resync\"")) << report;
        EXPECT_EQ(0u, tree->Count());
    }
}

}  // namespace
}  // namespace qw
