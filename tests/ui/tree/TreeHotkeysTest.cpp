/*
 * Checks which component a hotkey or one of the game's extra buttons reaches, by running frames on
 * a host and comparing the tree's report as text. A test sends the hotkey table and the components
 * through Hotkeys and Set, presses a code or a button bit with Tick, and reads the report through
 * Part. The report is that of the latest frame, so it has to be read before the next tick. Keys
 * are sent as held codes, so the tests put an empty frame between two presses of one code. A loop
 * over rows shares one fixture, so what a row leaves behind must be cleared or put back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/marshal/RubyArray.h"
#include "bridge/marshal/RubyHash.h"
#include "bridge/marshal/RubyNil.h"
#include "input/InputModel.h"
#include "input/ScriptInput.h"
#include "support/RecordingLog.h"
#include "support/Values.h"
#include "ui/tree/TreeEntries.h"
#include "ui/UiHost.h"
#include "ui/tree/ComponentTree.h"

namespace qw {
namespace {

using test::Array;
using test::Hash;
using test::Nil;
using test::Add;

// Builds a change of the form {"add" => [entries]}. The entries are moved into the array in the
// order given; the callers here list a parent ahead of its children.
RubyRef Adds(std::vector<RubyRef> entries) {
    auto adds = RubyArray::Make();
    for (RubyRef& entry : entries) {
        adds->Add(std::move(entry));
    }
    return Hash({{"add", RubyRef(std::move(adds))}});
}

// The key codes the default key assignment gives the game's extra buttons, and the hotkey codes used.
constexpr int32_t kShift = 16;  // the game's A
constexpr int32_t kAKey = 65;   // the game's X
constexpr int32_t kMap = 77;    // M, no key of the game or the tree
constexpr int32_t kHome = 36;   // one of the tree's own keys
// The codes the move tests bind to list_move_up and list_move_down.
constexpr int32_t kUp = 85, kDown = 78;

// Bits of the host's extra buttons: went down, held, asked for by the game's screen.
constexpr int32_t Went(UiExtraButton b) {
    // The three states use different shifts. For a button whose value is 1, Went gives 1 << 1 = 2,
    // Held gives 1 << 9 = 512 and Asked gives 1 << 13 = 8192.
    return 1 << static_cast<int>(b);
}
constexpr int32_t Held(UiExtraButton b) {
    return 1 << (static_cast<int>(b) + 8);
}
constexpr int32_t Asked(UiExtraButton b) {
    // Held and Asked start four bits apart, so the two stay distinct for button values 0 to 3.
    return 1 << (static_cast<int>(b) + 12);
}

// What one tick feeds the host. The tests fill it by position: Frame{{}, x} sets extra and
// Frame{{}, 0, x} sets buttons. Both are plain integers, so swapping them would still compile and
// send the wrong bits.
struct Frame {
    // Codes held during the frame, not presses: a code listed in two frames running is one long
    // hold.
    std::vector<int32_t> keys;
    int32_t extra = 0;
    int32_t buttons = 0;
};

// A tree and the input model on a real host over the scripts' input source, ticked through the host;
// each tick's report is kept, and Part answers one key of it as text ("" when it is absent).
class TreeHotkeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        host->Add(input);
        host->Add(tree);
    }

    // Packs the frame into the hash the host expects, ticks the host and then picks the tree's
    // report out of the events the context collected.
    void Tick(const Frame& frame, RubyRef change = RubyRef()) {
        auto held = RubyArray::Make();
        for (const int32_t key : frame.keys) {
            held->Add(key);
        }
        const RubyRef device = Hash({{"mouse", Nil()}, {"keys", held}});
        // A null change goes out as an empty hash, so the "tree" key is present in each tick.
        host->Tick(Hash({{"input", Hash({{"device", device}})},
                         {"buttons", frame.buttons},
                         {"extra_buttons", frame.extra},
                         {"tree", change ? change : Hash({})}}));
        // Cleared before the events are read, so that a frame without a report gives "" in Part
        // instead of the previous frame's values.
        report = RubyRef();
        // Events on other topics are dropped. If a frame sent several reports, the last one would
        // stand.
        for (const BridgeEvent& e : context.Events().TakeAll()) {
            if (e.Topic == ComponentTree::EventTopic) {
                report = e.Payload;
            }
        }
    }
    // Without an argument this is the empty frame: no key, no button and no change. It serves to
    // let go of whatever the frame before held.
    void Tick(std::vector<int32_t> keys = {}) { Tick(Frame{std::move(keys)}); }
    // The change, then a quiet frame so that what opened in it takes keys.
    void Set(RubyRef change) {
        Tick(Frame{}, std::move(change));
        // This frame replaces the report of the change itself. A test that wants to see what the
        // change caused, such as a focus or a resync, calls Tick with the change instead.
        Tick();
    }

    // A frame without a report and a report without the key both give "", so an expected "" means
    // that nothing was said under that key.
    std::string Part(std::string_view key) const {
        if (!report) {
            return "";
        }
        RubyRef value;
        return report->AsHash().TryGetValue(RubyRef(key), value) ? value->ToString() : "";
    }

    // The table maps a hotkey's name to [code] or [code, text]. With a text the hotkey presses
    // nothing and the text is told as the reason under "quiet".
    void Hotkeys(RubyRef table) { Set(Hash({{"hotkeys", std::move(table)}})); }

    // The order of these members matters: the host is built on the context's address, and the
    // input model and the tree on the host's, so each must be declared after what it points to.
    BridgeContext context{1, std::make_shared<test::RecordingLog>(), 1024};
    std::shared_ptr<UiHost> host = UiHost::Make(&context);
    std::shared_ptr<InputModel> input =
        std::make_shared<InputModel>(host.get(), std::make_shared<ScriptInput>());
    std::shared_ptr<ComponentTree> tree = ComponentTree::Make(host.get(), input, nullptr, nullptr, nullptr);
    RubyRef report;
};

// One press of the "map" hotkey and the report it should give. The four texts are compared with
// Part, so "" stands for an absent key.
struct PressRow {
    const char* name;
    RubyRef change;  // what stands when the hotkey's key goes down
    std::string events, cues, taken, quiet;
};

TEST_F(TreeHotkeysTest, AHotkeyPressesTheTopmostDeclaringComponentOrSaysWhyNot) {
    const RubyRef map = Hash({{"hotkey", "map"}});
    // Windows with a z of 2000 lie over window 1, so the search meets component 4 before component
    // 2. A hidden 4 lets the search go on to 2; if 2 cannot be pressed either, the reason told is
    // that of 4, which was met first. A turned-off button still takes the key, while a press that
    // ends in a "quiet" reason leaves "taken" absent.
    const std::vector<PressRow> rows = {
        {"a button is clicked with its cue",
         Adds({Add(1, Nil(), "window"), Add(2, 1, "button", map)}),
         "[[2, \"click\"]]", "[\"ok\"]", "[77]", ""},
        {"a label is clicked without a cue",
         Adds({Add(1, Nil(), "window"), Add(2, 1, "label", map)}),
         "[[2, \"click\"]]", "", "[77]", ""},
        {"a turned-off button buzzes",
         Adds({Add(1, Nil(), "window"), Add(2, 1, "button", Hash({{"hotkey", "map"}, {"enabled", false}}))}),
         "", "[\"buzzer\"]", "[77]", ""},
        {"a root closes",
         Adds({Add(1, Nil(), "window", map), Add(2, 1, "button")}),
         "[[1, \"close\", \"hotkey\"]]", "", "[77]", ""},
        {"the topmost window's component wins",
         Adds({Add(1, Nil(), "window"), Add(2, 1, "button", map), Add(3, Nil(), "window", Hash({{"z", 2000}})),
               Add(4, 3, "button", map)}),
         "[[4, \"click\"]]", "[\"ok\"]", "[77]", ""},
        {"a hidden part is passed over for one below",
         Adds({Add(1, Nil(), "window"), Add(2, 1, "button", map), Add(3, Nil(), "window", Hash({{"z", 2000}})),
               Add(4, 3, "button", Hash({{"hotkey", "map"}, {"visible", false}}))}),
         "[[2, \"click\"]]", "[\"ok\"]", "[77]", ""},
        {"the first reason met is the one told",
         Adds({Add(1, Nil(), "window", Hash({{"held_under", true}})), Add(2, 1, "button", map),
               Add(3, Nil(), "window", Hash({{"z", 2000}})),
               Add(4, 3, "button", Hash({{"hotkey", "map"}, {"visible", false}}))}),
         "", "", "", "[[\"map\", \"its part is hidden\", false]]"},
        {"a window that holds the game's buttons over it",
         Adds({Add(1, Nil(), "window", Hash({{"held_under", true}})), Add(2, 1, "button", map)}),
         "", "", "", "[[\"map\", \"a window above holds the game's buttons\", false]]"},
        {"no component declares it",
         Adds({Add(1, Nil(), "window"), Add(2, 1, "button", Hash({{"hotkey", "bag"}}))}),
         "", "", "", ""},
        {"a typing field keeps every hotkey silent",
         Adds({Add(1, Nil(), "window"), Add(2, 1, "text_field", Hash({{"typing", true}})),
               Add(3, 1, "button", map)}),
         "", "", "", ""},
    };
    for (const PressRow& row : rows) {
        SCOPED_TRACE(row.name);
        tree->Reset();
        // "bag" is bound as well so that a row can declare a known hotkey whose key is not the one
        // pressed.
        Hotkeys(Hash({{"map", Array({kMap})}, {"bag", Array({kHome})}}));
        Set(row.change);
        // Hotkeys and Set have run keyless frames since the last row's press, so the code goes
        // down anew here.
        Tick({kMap});
        EXPECT_EQ(row.events, Part("events"));
        EXPECT_EQ(row.cues, Part("cues"));
        EXPECT_EQ(row.taken, Part("taken"));
        EXPECT_EQ(row.quiet, Part("quiet"));
        // None of these rows is a clash, not even those that give a reason for staying quiet.
        EXPECT_EQ("", Part("clashes"));
    }
}

TEST_F(TreeHotkeysTest, OffSceneTextsTheTreesOwnKeysAndANewWindowStayQuiet) {
    Hotkeys(Hash({{"map", Array({kMap, "No map on this screen."})}, {"home", Array({kHome})}}));
    Set(Adds({Add(1, Nil(), "window"), Add(2, 1, "button", Hash({{"hotkey", "map"}})),
              Add(3, 1, "button", Hash({{"hotkey", "home"}}))}));
    // Both keys go down in one frame, and each hotkey gets its own reason. The text of "map" is
    // told although button 2 is there to be clicked.
    Tick({kMap, kHome});
    EXPECT_EQ("[[\"map\", \"No map on this screen.\", false], "
              "[\"home\", \"its key is one of the framework's own keys\", false]]",
              Part("quiet"));
    EXPECT_EQ("", Part("events"));
    EXPECT_EQ("", Part("taken"));

    // A window opened in the tick of the key keeps its hotkey silent; the next press reaches it.
    Hotkeys(Hash({{"map", Array({kMap})}}));
    // The components go but the table just sent stays, so the hotkey needs no second declaration.
    tree->Reset();
    // Tick is used instead of Set because the window has to open in the very frame in which the
    // key goes down.
    Tick(Frame{{kMap}}, Adds({Add(5, Nil(), "window"), Add(6, 5, "button", Hash({{"hotkey", "map"}}))}));
    EXPECT_EQ("[[6, \"focus\"]]", Part("events"));
    EXPECT_EQ("", Part("quiet"));
    EXPECT_EQ("", Part("taken"));
    // Lets go of the key, so that the next frame holds a new press and not the rest of the old
    // one.
    Tick();
    Tick({kMap});
    EXPECT_EQ("[[6, \"click\"]]", Part("events"));
}

// A clash is reported twice: under "clashes" as name => reason, and under "quiet" with true as the
// third element, where the other reasons carry false.
TEST_F(TreeHotkeysTest, AHotkeyOnAGameExtraButtonClashes) {
    const RubyRef grab = Hash({{"hotkey", "grab"}});
    const struct {
        const char* name;
        RubyRef change;
        int32_t code;
        // Bits sent along with the key's frame only; the frames that set up the row carry none.
        int32_t extra;
        std::string clashes, quiet, events;
    } rows[] = {
        {"the window in front takes X",
         Adds({Add(1, Nil(), "window", Hash({{"layer", true}, {"extra_buttons", Array({"X"})}})),
               Add(2, 1, "button", grab)}),
         kAKey, 0, "{\"grab\"=>\"the window in front takes the game's X button\"}",
         "[[\"grab\", \"the window in front takes the game's X button\", true]]", ""},
        {"the window in front takes A",
         Adds({Add(1, Nil(), "window", Hash({{"layer", true}})),
               Add(2, 1, "button", Hash({{"hotkey", "grab"}, {"extra_buttons", Array({"A", "Y"})}}))}),
         kShift, 0, "{\"grab\"=>\"the window in front takes the game's A button\"}",
         "[[\"grab\", \"the window in front takes the game's A button\", true]]", ""},
        {"the game's screen uses X",
         Adds({Add(1, Nil(), "window"), Add(2, 1, "button", grab)}),
         kAKey, Asked(UiExtraButton::X), "{\"grab\"=>\"the game's screen uses the game's X button\"}",
         "[[\"grab\", \"the game's screen uses the game's X button\", true]]", ""},
        {"a window that is no layer takes nothing",
         Adds({Add(1, Nil(), "window", Hash({{"extra_buttons", Array({"X"})}})), Add(2, 1, "button", grab)}),
         kAKey, 0, "", "", "[[2, \"click\"]]"},
        {"a turned-off asker takes nothing",
         Adds({Add(1, Nil(), "window", Hash({{"layer", true}})),
               Add(2, 1, "button", Hash({{"hotkey", "grab"}, {"extra_buttons", Array({"X"})}, {"enabled", false}}))}),
         kAKey, 0, "", "", ""},
    };
    // The asker may be the window or a component in it: in the second row button 2 asks for A,
    // whose key is 16. The last row has no clash, and its events are empty because the button is
    // turned off.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        tree->Reset();
        Hotkeys(Hash({{"grab", Array({row.code})}}));
        Set(row.change);
        Tick(Frame{{row.code}, row.extra});
        EXPECT_EQ(row.clashes, Part("clashes"));
        EXPECT_EQ(row.quiet, Part("quiet"));
        EXPECT_EQ(row.events, Part("events"));
    }

    // An off-scene text is told before the clash, which is still named.
    tree->Reset();
    Hotkeys(Hash({{"grab", Array({kAKey, "Not here."})}}));
    // The same window as in the first row, so the text in the table is what makes the difference.
    Set(Adds({Add(1, Nil(), "window", Hash({{"layer", true}, {"extra_buttons", Array({"X"})}})),
              Add(2, 1, "button", grab)}));
    Tick({kAKey});
    EXPECT_EQ("{\"grab\"=>\"the window in front takes the game's X button\"}", Part("clashes"));
    EXPECT_EQ("[[\"grab\", \"Not here.\", false]]", Part("quiet"));
}

TEST_F(TreeHotkeysTest, ACodeOfZeroResyncsAndResetKeepsTheTable) {
    Hotkeys(Hash({{"map", Array({kMap})}}));
    tree->Reset();
    Set(Adds({Add(1, Nil(), "window"), Add(2, 1, "button", Hash({{"hotkey", "map"}}))}));
    Tick({kMap});
    EXPECT_EQ("[[2, \"click\"]]", Part("events"));

    // Sent with Tick, since the quiet frame that Set adds would replace the report holding the
    // resync.
    Tick(Frame{}, Hash({{"hotkeys", Hash({{"map", Array({0})}})}}));
    EXPECT_NE("", Part("resync"));
    // The resync has emptied the tree, which is why the components are added again before the next
    // press.
    EXPECT_EQ(0u, tree->Count());
    Set(Adds({Add(1, Nil(), "window"), Add(2, 1, "button", Hash({{"hotkey", "map"}}))}));
    Tick({kMap});
    EXPECT_EQ("[[2, \"click\"]]", Part("events"));  // the old table stands
}

// One press of a move key on the focused list. A refused move still takes the key and leaves the
// cursor where it was.
struct MoveRow {
    const char* name;
    RubyRef props;  // over a reorderable list of five rows with its cursor on row 1
    int32_t key;
    std::string events, cues, taken;
    int32_t cursor;  // afterwards
};

TEST_F(TreeHotkeysTest, MoveHotkeysMoveTheCursorRowOrSayWhyNot) {
    // Shared by four kinds of refusal: the first row, the last row, a heading in the way and a row
    // of another group.
    const std::string end = "\"the row is at the end of its group\"";
    // With the cursor on row 1, moving down aims at row 2. Groups [0, 0, 1, 1, 1] give 0 and 1, so
    // the move is refused; [0, 1, 1] give 1 and 1, so it goes through. With [0, 1] row 2 has no
    // entry, and the move is still allowed. A turned-off row cannot be moved itself, but another
    // row may move onto it.
    const std::vector<MoveRow> rows = {
        {"down", Hash({}), kDown, "[[2, \"reorder\", 1, 2]]", "[\"cursor\"]", "[78]", 2},
        {"up", Hash({}), kUp, "[[2, \"reorder\", 1, 0]]", "[\"cursor\"]", "[85]", 0},
        {"up from the first row", Hash({{"index", 0}}), kUp,
         "[[2, \"move_refused\", \"list_move_up\", " + end + "]]", "[\"buzzer\"]", "[85]", 0},
        {"down from the last row", Hash({{"index", 4}}), kDown,
         "[[2, \"move_refused\", \"list_move_down\", " + end + "]]", "[\"buzzer\"]", "[78]", 4},
        {"onto a heading", Hash({{"heading_rows", Array({2})}}), kDown,
         "[[2, \"move_refused\", \"list_move_down\", " + end + "]]", "[\"buzzer\"]", "[78]", 1},
        {"into another group", Hash({{"row_groups", Array({0, 0, 1, 1, 1})}}), kDown,
         "[[2, \"move_refused\", \"list_move_down\", " + end + "]]", "[\"buzzer\"]", "[78]", 1},
        {"within a group", Hash({{"row_groups", Array({0, 1, 1})}}), kDown, "[[2, \"reorder\", 1, 2]]",
         "[\"cursor\"]", "[78]", 2},
        {"beyond the groups given", Hash({{"row_groups", Array({0, 1})}}), kDown, "[[2, \"reorder\", 1, 2]]",
         "[\"cursor\"]", "[78]", 2},
        {"from a turned-off row", Hash({{"disabled_rows", Array({1})}}), kDown,
         "[[2, \"move_refused\", \"list_move_down\", \"the cursor's row is turned off\"]]", "[\"buzzer\"]", "[78]",
         1},
        {"no cursor", Hash({{"index", -1}}), kDown,
         "[[2, \"move_refused\", \"list_move_down\", \"the cursor is on no row\"]]", "[\"buzzer\"]", "[78]", -1},
        {"from a heading", Hash({{"heading_rows", Array({1})}}), kUp,
         "[[2, \"move_refused\", \"list_move_up\", \"the cursor's row is a heading\"]]", "[\"buzzer\"]", "[85]",
         1},
        {"a turned-off list", Hash({{"enabled", false}}), kDown,
         "[[2, \"move_refused\", \"list_move_down\", \"the list is turned off\"]]", "[\"buzzer\"]", "[78]", 1},
        {"onto a turned-off row", Hash({{"disabled_rows", Array({2})}}), kDown, "[[2, \"reorder\", 1, 2]]",
         "[\"cursor\"]", "[78]", 2},
    };
    for (const MoveRow& row : rows) {
        SCOPED_TRACE(row.name);
        tree->Reset();
        Hotkeys(Hash({{"list_move_up", Array({kUp})}, {"list_move_down", Array({kDown})}}));
        Set(Adds({Add(1, Nil(), "window", Hash({{"layer", true}})),
                  Add(2, 1, "list",
                      Hash({{"rows", 5}, {"index", 1}, {"reorder", true}, {"move_hotkeys", true}}))}));
        // Sent after the list exists, so that the row's properties override the common ones; those
        // not named, such as "rows" and "reorder", keep their values. The list needs the focus for
        // the move keys to act on it.
        Set(Hash({{"set", Array({Array({2, row.props})})}, {"focus", 2}}));
        Tick({row.key});
        EXPECT_EQ(row.events, Part("events"));
        EXPECT_EQ(row.cues, Part("cues"));
        EXPECT_EQ(row.taken, Part("taken"));
        // Read from the tree itself, to show that the cursor went along with the row and was not
        // just reported.
        EXPECT_EQ(row.cursor, tree->Find(2)->Cursor);
    }
}

TEST_F(TreeHotkeysTest, MoveHotkeysOnlyMoveAReorderableListThatAsksInALayer) {
    // Button 3 declares list_move_up too, so a press that is no row move shows up as a click on
    // it.
    Hotkeys(Hash({{"list_move_down", Array({kDown, "Pick a list first."})}, {"list_move_up", Array({kUp})}}));
    const RubyRef list = Hash({{"rows", 5}, {"index", 1}, {"reorder", true}, {"move_hotkeys", true}});
    Set(Adds({Add(1, Nil(), "window", Hash({{"layer", true}})), Add(2, 1, "list", list),
              Add(3, 1, "button", Hash({{"hotkey", "list_move_up"}}))}));
    Set(Hash({{"focus", 2}}));
    // The off-scene text of the focused list's move is told, and nothing moves.
    Tick({kDown});
    EXPECT_EQ("[[\"list_move_down\", \"Pick a list first.\", false]]", Part("quiet"));
    EXPECT_EQ("", Part("events"));
    EXPECT_EQ(1, tree->Find(2)->Cursor);

    const struct {
        const char* name;
        RubyRef props;
    } others[] = {
        {"not reorderable", Hash({{"reorder", false}})},
        {"no move hotkeys", Hash({{"move_hotkeys", false}})},
    };
    for (const auto& row : others) {
        SCOPED_TRACE(row.name);
        // Turns off one of the two conditions while the list keeps the focus and its window stays
        // a layer.
        Set(Hash({{"set", Array({Array({2, row.props})})}}));
        // Not a row move: the hotkey goes to the component that declares it.
        Tick({kUp});
        EXPECT_EQ("[[3, \"click\"]]", Part("events"));
        EXPECT_EQ(1, tree->Find(2)->Cursor);
        // Puts the full properties back, as this loop does not reset the tree. Without it the
        // second row would still run with "reorder" off and would prove nothing about
        // "move_hotkeys".
        Set(Hash({{"set", Array({Array({2, list})})}}));
    }
    // The last condition: the same list, focused again, but in a window that is not a layer. The
    // hotkey table outlives the reset.
    tree->Reset();
    Set(Adds({Add(1, Nil(), "window"), Add(2, 1, "list", list), Add(3, 1, "button", Hash({{"hotkey", "list_move_up"}}))}));
    Set(Hash({{"focus", 2}}));
    Tick({kUp});
    EXPECT_EQ("[[3, \"click\"]]", Part("events"));  // no layer
}

// The search starts at the focus and goes up through the parents. In the first row button 3 has
// the focus, so box 2 hears X before window 1, which asks for it as well.
TEST_F(TreeHotkeysTest, ExtraButtonsGoToTheNearestAskingComponent) {
    const struct {
        const char* name;
        RubyRef change;
        int32_t extra;
        std::string events, taken;
    } rows[] = {
        {"the nearest of two askers",
         Adds({Add(1, Nil(), "window", Hash({{"layer", true}, {"extra_buttons", Array({"X"})}})),
               Add(2, 1, "box", Hash({{"extra_buttons", Array({"X", "Z"})}})), Add(3, 2, "button")}),
         Went(UiExtraButton::X), "[[2, \"button\", \"X\"]]", "[65]"},
        {"each button that went down, in order",
         Adds({Add(1, Nil(), "window", Hash({{"layer", true}, {"extra_buttons", Array({"Z", "A"})}})),
               Add(3, 1, "button")}),
         Went(UiExtraButton::Z) | Went(UiExtraButton::A), "[[1, \"button\", \"A\"], [1, \"button\", \"Z\"]]",
         "[16, 68]"},
        {"a hidden asker passes it up",
         Adds({Add(1, Nil(), "window", Hash({{"layer", true}, {"extra_buttons", Array({"Y"})}})),
               Add(2, 1, "box", Hash({{"extra_buttons", Array({"Y"})}, {"inert", true}})), Add(3, 2, "button")}),
         Went(UiExtraButton::Y), "", ""},
        {"no asker",
         Adds({Add(1, Nil(), "window", Hash({{"layer", true}, {"extra_buttons", Array({"Y"})}})),
               Add(3, 1, "button")}),
         Went(UiExtraButton::X), "", ""},
        {"a window that is no layer",
         Adds({Add(1, Nil(), "window", Hash({{"extra_buttons", Array({"X"})}})), Add(3, 1, "button")}),
         Went(UiExtraButton::X), "", ""},
        {"without a focus, a capturing layer",
         Adds({Add(1, Nil(), "window", Hash({{"layer", true}, {"captures", true}, {"extra_buttons", Array({"X"})}}))}),
         Went(UiExtraButton::X), "[[1, \"button\", \"X\"]]", "[65]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        tree->Reset();
        Set(row.change);
        Tick(Frame{{}, row.extra});
        EXPECT_EQ(row.events, Part("events"));
        EXPECT_EQ(row.taken, Part("taken"));
    }
}

TEST_F(TreeHotkeysTest, AnExtraButtonHeldSinceTheWindowOpenedWaitsForItsRelease) {
    // Went down and held together, as on the first frame of a press.
    const int32_t x = Went(UiExtraButton::X) | Held(UiExtraButton::X);
    // Opens the window in the frame in which X goes down, which Set could not do, as its frames
    // carry no buttons.
    Tick(Frame{{}, x}, Adds({Add(1, Nil(), "window", Hash({{"layer", true}, {"extra_buttons", Array({"X", "Y"})}})),
                             Add(2, 1, "button")}));
    EXPECT_EQ("[[2, \"focus\"]]", Part("events"));
    Tick(Frame{{}, Held(UiExtraButton::X)});
    EXPECT_EQ("", Part("events"));
    // Said to go down again while never let go: still held since the window opened. Y is free.
    Tick(Frame{{}, x | Went(UiExtraButton::Y) | Held(UiExtraButton::Y)});
    EXPECT_EQ("[[1, \"button\", \"Y\"]]", Part("events"));
    // An empty frame lets go of X; from here on its next press counts for the window.
    Tick();
    Tick(Frame{{}, x});
    EXPECT_EQ("[[1, \"button\", \"X\"]]", Part("events"));
}

TEST_F(TreeHotkeysTest, NoHotkeyWhileACaptureRunsNorInTheTickThatEndsIt) {
    Hotkeys(Hash({{"map", Array({kMap})}}));
    const int32_t cancel = 1 << static_cast<int>(UiButton::Cancel);
    // The pad's buttons keep their held bit 16 places up, unlike the extra buttons, where it is 8
    // places up.
    const int32_t cancelHeld = 1 << (static_cast<int>(UiButton::Cancel) + 16);
    const struct {
        const char* name;
        // The last of these frames still holds the key or button. Its release falls in the tick
        // after them, the one that also presses the hotkey.
        std::vector<Frame> ending;  // the frames up to the one that ends the capture
    } rows[] = {
        {"a key that keeps", {Frame{{27}}, Frame{{27}}}},
        {"the pad's Cancel", {Frame{{}, 0, cancel | cancelHeld}, Frame{{}, 0, cancelHeld}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        tree->Reset();
        // Button 3 starts a capture through its "capture" property, while button 2 declares the
        // hotkey that must not fire meanwhile.
        Set(Adds({Add(1, Nil(), "window"), Add(2, 1, "button", Hash({{"hotkey", "map"}})),
                  Add(3, 1, "button", Hash({{"capture", Hash({})}}))}));
        for (const Frame& frame : row.ending) {
            Tick(frame);
        }
        // The release ends the capture; the hotkey's key in that tick goes nowhere.
        Tick({kMap});
        EXPECT_EQ("[[3, \"released\"]]", Part("events"));
        EXPECT_EQ("", Part("taken"));
        // The hotkey's key must come up first: its press was spent in the tick that ended the
        // capture, and a new one is needed to click button 2.
        Tick();
        Tick({kMap});
        EXPECT_EQ("[[2, \"click\"]]", Part("events"));
    }
}

}  // namespace
}  // namespace qw
