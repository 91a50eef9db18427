/*
 * Exercises a ComponentTree through its layout topic: a change goes in as a Hash, a report comes
 * back, and the tests compare both the report and the nodes it left. The fixture builds a real
 * context, host and input model for each test, so state carries over between the changes of one
 * test but not between tests. Tests with several rows reset the tree between them. The cases cover
 * refused and failed changes, the stacking of roots, the movement of focus and its events, what a
 * reset keeps, and the depth limit.
 */
#include "ui/tree/ComponentTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/marshal/RubyNil.h"
#include "input/InputModel.h"
#include "input/ScriptInput.h"
#include "runtime/Threads.h"
#include "support/RecordingLog.h"
#include "support/Values.h"
#include "ui/tree/TreeEntries.h"
#include "ui/UiHost.h"
#include "ui/tree/Focus.h"

namespace qw {
namespace {

using test::Array;
using test::Hash;
using test::Nil;
using test::Add;

// An empty handle has no value to print, so it gets a text of its own that expectations can name.
std::string Text(const RubyRef& value) {
    return value ? value->ToString() : "none";
}

// A tree on a real context, host and input model over the scripts' input source.
class ComponentTreeTest : public ::testing::Test {
protected:
    // Applies a change through "ui.tree.layout" and answers the report.
    RubyRef Layout(const RubyRef& change) {
        const std::vector<uint8_t> bytes = test::Dump(change);
        const std::string_view topic = ComponentTree::LayoutTopic;
        const int32_t n = context.Call({reinterpret_cast<const uint8_t*>(topic.data()), topic.size()}, bytes, buffer);
        // A layout change is answered with a report even when it changes nothing, so zero bytes
        // would be an error here.
        EXPECT_GT(n, 0);
        const RubyRef envelope = test::Load(buffer, n);
        // A change that fails part-way still comes back as ok, with the failure under "resync" in
        // the report, so this holds for the failing changes below as well.
        EXPECT_TRUE(envelope->AsHash()["ok"]->AsBool()) << Text(envelope);
        return envelope->AsHash()["value"].Kept();
    }
    // The report's entry under a key, as text ("none" when absent).
    std::string Key(const RubyRef& report, std::string_view key) {
        RubyRef found;
        return report->AsHash().TryGetValue(RubyRef(key), found) ? Text(found) : "none";
    }
    std::string Focused() {
        const Node* focus = tree->FocusNode();
        return focus == nullptr ? "none" : std::to_string(focus->Id);
    }
    std::string Order() {
        std::string text;
        for (const int32_t id : tree->BottomFirst()) {
            if (!text.empty()) {
                text += ' ';
            }
            text += std::to_string(id);
        }
        return text;
    }

    // Members are built in the order they are declared, and each of these uses earlier ones: the
    // context takes the log, the host the context, the input model the host, and the tree both
    // host and input. Moving one up would hand out something not yet built.
    std::shared_ptr<test::RecordingLog> log = std::make_shared<test::RecordingLog>();
    BridgeContext context{1, log, 1024};
    std::shared_ptr<UiHost> host = UiHost::Make(&context);
    std::shared_ptr<InputModel> input = std::make_shared<InputModel>(host.get(), std::make_shared<ScriptInput>());
    std::shared_ptr<ComponentTree> tree = ComponentTree::Make(host.get(), input, nullptr, nullptr, nullptr);
    // One megabyte, reused for each call; the loaded report is what the tests keep, not these
    // bytes.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 20);
};

TEST_F(ComponentTreeTest, MakeNeedsHostAndInputWatchesItsKeysAndRegistersItsTopics) {
    EXPECT_THROW(ComponentTree::Make(nullptr, input, nullptr, nullptr, nullptr), std::invalid_argument);
    // EXPECT_THROW checks only the type, so the message is compared by catching the exception by
    // hand.
    try {
        ComponentTree::Make(host.get(), nullptr, nullptr, nullptr, nullptr);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("input: missing", e.what());
    }
    // Watch answers false for a key that is watched already, which shows that Make claimed these.
    // Key 65 below is the counter-check: it is not among them, so watching it succeeds.
    for (const int32_t code : ComponentTree::WatchedKeys) {
        EXPECT_FALSE(input->Watch(code)) << code;  // watched already
    }
    EXPECT_TRUE(input->Watch(65));
    const std::vector<std::string>& topics = context.Topics();
    // The two lines below index from the end, so a short list has to stop the test first.
    ASSERT_GE(topics.size(), 3u);
    EXPECT_EQ("ui.tree.layout", topics[topics.size() - 2]);
    EXPECT_EQ("ui.tree.reset", topics.back());
}

// Each row: one change from an empty tree, and what "refused" then holds and which ids stand.
struct AddRow {
    const char* name;
    RubyRef adds;
    // The report lists each refusal as id, message and a flag. In these rows the flag is true when
    // the component was not added and false when only a property was turned down.
    std::string refused;
    std::vector<int32_t> standing;
};

TEST_F(ComponentTreeTest, AddsRefuseAndSkipEntries) {
    const AddRow rows[] = {
        {"a repeated id in one change",
         Array({Add(5, Nil(), "window"), Add(5, Nil(), "box")}),
         "[[5, \"A component with the id 5 was added already.\", true]]",
         {5}},
        {"a child before its parent is skipped without a word",
         Array({Add(7, 5, "button"), Add(5, Nil(), "window")}),
         "none",
         {5}},
        {"an unknown kind frees its id for a later entry",
         Array({Add(3, Nil(), "castle"), Add(3, Nil(), "window")}),
         "[[3, \"No component kind is named castle.\", true]]",
         {3}},
        {"a refused property leaves the component standing",
         Array({Add(4, Nil(), "window", Hash({{"gap", -1}, {"text", "ok"}}))}),
         "[[4, \"The gap of a component cannot be -1.\", false]]",
         {4}},
        {"children of a refused entry are skipped",
         Array({Add(1, Nil(), "window"), Add(2, 1, "spaceship"), Add(3, 2, "label")}),
         "[[2, \"No component kind is named spaceship.\", true]]",
         {1}},
    };
    for (const AddRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows reuse ids, and an id left standing by the row before would be refused as a
        // repeat.
        tree->Reset();
        const RubyRef report = Layout(Hash({{"add", row.adds}}));
        EXPECT_EQ(row.refused, Key(report, "refused"));
        std::vector<int32_t> standing;
        // These are the ids the rows use, in ascending order; a row with a new id needs it added
        // here, or the component would go unnoticed.
        for (const int32_t id : {1, 2, 3, 4, 5, 7}) {
            if (tree->Find(id) != nullptr) {
                standing.push_back(id);
            }
        }
        EXPECT_EQ(row.standing, standing);
    }
}

TEST_F(ComponentTreeTest, AnIdInTheTreeCannotBeAddedAgain) {
    Layout(Hash({{"add", Array({Add(1, Nil(), "window")})}}));
    const RubyRef report = Layout(Hash({{"add", Array({Add(1, Nil(), "dialog")})}}));
    EXPECT_EQ("[[1, \"A component with the id 1 was added already.\", true]]", Key(report, "refused"));
    // The refused dialog leaves the window as it was. A refusal touches only its own entry, unlike
    // the failures further down, which empty the whole tree.
    EXPECT_EQ(NodeKind::Window, tree->Find(1)->Kind);
}

// Each row: a change that fails part-way; the tree is reset and "resync" holds the message.
struct ResyncRow {
    const char* name;
    RubyRef change;
    // The message is compared in its printed form, so the quotes around the string belong to it.
    std::string resync;
};

TEST_F(ComponentTreeTest, AChangeThatFailsResetsTheTreeAndReportsResync) {
    const ResyncRow rows[] = {
        {"an entry of three items", Hash({{"add", Array({Array({9, Nil(), "box"})})}}), "\"index out of range\""},
        {"an entry of one item", Hash({{"add", Array({Array({9})})}}), "\"index out of range\""},
        {"a screen of one number", Hash({{"screen", Array({640})}}), "\"index out of range\""},
        {"an add that is no Array", Hash({{"add", 5}}), "\"Expected an Array, found an Integer.\""},
        {"a set whose props are no Hash", Hash({{"set", Array({Array({1, 5})})}}),
         "\"Expected a Hash, found an Integer.\""},
        {"a kind that is no text", Hash({{"add", Array({Array({9, Nil(), 4, Nil()})})}}),
         "\"Expected a String, found an Integer.\""},
        {"a change that is no Hash", Nil(), "\"Expected a Hash, found nil.\""},
    };
    for (const ResyncRow& row : rows) {
        SCOPED_TRACE(row.name);
        tree->Reset();
        // Each row starts from a tree with a focused button, so that the empty tree and the lost
        // focus afterwards are the work of the failing change.
        Layout(Hash({{"add", Array({Add(1, Nil(), "window"), Add(2, 1, "button")})}, {"focus", 2}}));
        ASSERT_EQ("2", Focused());
        const RubyRef report = Layout(row.change);
        EXPECT_EQ(0u, tree->Count());
        EXPECT_EQ("none", Focused());
        const std::string resync = Key(report, "resync");
        // In these rows the text is only a marker: the real wording comes from the standard
        // library and differs between platforms, so it is enough that a message is there.
        if (row.resync == "\"index out of range\"") {
            EXPECT_NE("none", resync);  // the text of std::out_of_range from the Array
        } else {
            EXPECT_EQ(row.resync, resync);
        }
        // Reported once.
        EXPECT_EQ("none", Key(Layout(Hash({})), "resync"));
    }
}

TEST_F(ComponentTreeTest, ScreenIsAtLeastOneByOneAndKeptUntilChanged) {
    // Each side is raised to one by itself, so 0 and -5 both become 1.
    Layout(Hash({{"screen", Array({0, -5})}}));
    EXPECT_EQ(std::make_pair(1, 1), *tree->Screen());
    Layout(Hash({{"add", Array({Add(1, Nil(), "window")})}}));
    // This change has no "screen" entry, which leaves the size alone; the reset that follows does
    // not clear it either.
    EXPECT_EQ(std::make_pair(1, 1), *tree->Screen());
    tree->Reset();
    EXPECT_EQ(std::make_pair(1, 1), *tree->Screen());
}

TEST_F(ComponentTreeTest, RootsAreRankedByZThenByRaise) {
    RubyRef report = Layout(Hash({{"add", Array({Add(1, Nil(), "window"), Add(2, Nil(), "window")})}}));
    // With equal Z the root added later stands higher, and the list runs from bottom to top.
    EXPECT_EQ("[1, 2]", Key(report, "order"));
    // A dialog stands above windows by its kind's Z.
    report = Layout(Hash({{"add", Array({Add(3, Nil(), "dialog"), Add(4, Nil(), "window")})}}));
    // Window 4 came in after dialog 3 and still lies below it, because Z is compared before the
    // raise.
    EXPECT_EQ("1 2 4 3", Order());
    EXPECT_EQ("[1, 2, 4, 3]", Key(report, "order"));
    // An explicit Z replaces the rank of the kind, which lifts window 1 even above the dialog.
    report = Layout(Hash({{"set", Array({Array({1, Hash({{"z", 2000}})})})}}));
    EXPECT_EQ("[2, 4, 3, 1]", Key(report, "order"));
    // Hidden and shown again: raised above its equals.
    Layout(Hash({{"set", Array({Array({2, Hash({{"visible", false}})})})}}));
    // Showing 2 again puts it above window 4, its equal in Z, but not above dialog 3.
    report = Layout(Hash({{"set", Array({Array({2, Hash({{"visible", true}})})})}}));
    EXPECT_EQ("[4, 2, 3, 1]", Key(report, "order"));
    // A report mentions the order only when it has changed.
    EXPECT_EQ("none", Key(Layout(Hash({})), "order"));
}

TEST_F(ComponentTreeTest, AnOpenedRootTakesFocusUnlessAModalRootLiesAbove) {
    // The change names no focus, so it is the opening of the dialog that brings the focus to its
    // button.
    Layout(Hash({{"add", Array({Add(1, Nil(), "dialog"), Add(2, 1, "button")})}}));
    EXPECT_EQ("2", Focused());
    EXPECT_EQ(tree->Ticks(), tree->Find(1)->OpenedAt);
    // A window opens below the modal dialog: it only remembers where its focus would go.
    Layout(Hash({{"add", Array({Add(5, Nil(), "window"), Add(6, 5, "button")})}}));
    EXPECT_EQ("2", Focused());
    // Both fields are weak references, so they have to be locked to compare the node and do not
    // keep a removed one alive.
    EXPECT_EQ(tree->Find(6), tree->Find(5)->LastFocus.lock().get());
    EXPECT_EQ(tree->Find(6), tree->Find(5)->Home.lock().get());
    // The dialog goes: the window's remembered focus comes back.
    const RubyRef report = Layout(Hash({{"remove", Array({1})}}));
    EXPECT_EQ("6", Focused());
    // Only the gain is reported. Button 2 went with its dialog, so there is no "blur" for an id
    // the script has already removed.
    EXPECT_EQ("[[6, \"focus\"]]", Key(report, "events"));
}

TEST_F(ComponentTreeTest, RemovingTheFocusMovesItByFocusKeyElseToTheFirst) {
    // Buttons 3 and 5 share the key ok, and 4 lies between them without one. Removing box 2 takes
    // 3 along, and the focus then passes over 4 to reach 5, so the key counts before the position.
    Layout(Hash({{"add", Array({Add(1, Nil(), "window"), Add(2, 1, "box"),
                                Add(3, 2, "button", Hash({{"focus_key", "ok"}})), Add(4, 1, "button"),
                                Add(5, 1, "button", Hash({{"focus_key", "ok"}}))})},
                 {"focus", 3}}));
    ASSERT_EQ("3", Focused());
    RubyRef report = Layout(Hash({{"remove", Array({2})}}));
    EXPECT_EQ("5", Focused());
    EXPECT_EQ("[[5, \"focus\"]]", Key(report, "events"));
    // No other component has the key ok now, so the first one that can take the focus gets it. In
    // the states below, the left number is the id and the right one its state; that both are 4 is
    // chance.
    report = Layout(Hash({{"remove", Array({5})}}));
    EXPECT_EQ("4", Focused());
    // The removed focus is not reported with state 0: its id is gone.
    EXPECT_EQ("{4=>4}", Key(report, "states"));
    EXPECT_EQ(nullptr, tree->Find(3));
    EXPECT_EQ(2u, tree->Count());  // the window and 4
}

TEST_F(ComponentTreeTest, KeyedFindsNothingWithoutAKey) {
    Layout(Hash({{"add", Array({Add(1, Nil(), "window"), Add(2, 1, "button")})}}));
    // Neither component has a key. A missing key must not match them, or the focus could jump to
    // any component without one.
    EXPECT_EQ(nullptr, ComponentTree::Keyed(*tree->Find(1), std::nullopt));
    EXPECT_FALSE(tree->TryFocusKey(*tree->Find(1), std::nullopt));
}

TEST_F(ComponentTreeTest, BoxesHearTheFocusComeInAndGoOut) {
    Layout(Hash({{"add", Array({Add(1, Nil(), "window"), Add(2, 1, "box", Hash({{"enter", true}})),
                                Add(3, 2, "button"), Add(4, 1, "button")})},
                 {"focus", 4}}));
    // Coming from button 4 into box 2, the loss is told first, then the box, then the gain. Window
    // 1 holds both buttons and hears nothing, as the focus never leaves it.
    RubyRef report = Layout(Hash({{"focus", 3}}));
    EXPECT_EQ("[[4, \"blur\"], [2, \"went_in\"], [3, \"focus\"]]", Key(report, "events"));
    report = Layout(Hash({{"focus", 4}}));
    EXPECT_EQ("[[3, \"blur\"], [2, \"came_out\"], [4, \"focus\"]]", Key(report, "events"));
    // "blur" of another id changes nothing; of the focus it forgets the root's focus.
    EXPECT_EQ("none", Key(Layout(Hash({{"blur", 3}})), "events"));
    // The focus stood on 4, so it goes back into the box first; otherwise the blur would have no
    // box to come out of.
    Layout(Hash({{"focus", 3}}));
    report = Layout(Hash({{"blur", 3}}));
    EXPECT_EQ("[[3, \"blur\"], [2, \"came_out\"]]", Key(report, "events"));
    EXPECT_EQ("none", Focused());
}

TEST_F(ComponentTreeTest, RemovingARootTellsTheBoxesAroundItsLastFocus) {
    // Window 8 is opened last, but the change asks for the focus on 3, which puts it back in
    // window 1 before that window is removed.
    Layout(Hash({{"add", Array({Add(1, Nil(), "window"), Add(2, 1, "box", Hash({{"enter", true}})),
                                Add(3, 2, "button"), Add(8, Nil(), "window"), Add(9, 8, "button")})},
                 {"focus", 3}}));
    ASSERT_EQ("3", Focused());
    // Button 3 gets no "blur", as in the other removals, yet box 2 is still told.
    const RubyRef report = Layout(Hash({{"remove", Array({1})}}));
    // The box is told although the subtree is already forgotten; then the other window takes over.
    EXPECT_EQ("[[2, \"came_out\"], [9, \"focus\"]]", Key(report, "events"));
    EXPECT_EQ("9", Focused());
}

TEST_F(ComponentTreeTest, KeepFocusInALayerMovesOffADisabledComponent) {
    // Button 2 comes before the disabled one and 4 after it, so the result shows that the focus
    // moves on to the next component instead of starting again at the first.
    Layout(Hash({{"add", Array({Add(1, Nil(), "window", Hash({{"layer", true}})), Add(2, 1, "button"),
                                Add(3, 1, "button"), Add(4, 1, "button")})},
                 {"focus", 3}}));
    ASSERT_EQ("3", Focused());
    Layout(Hash({{"set", Array({Array({3, Hash({{"enabled", false}})})})}}));
    // KeepFocus takes the node by reference, so there has to be a focus when it is called.
    tree->KeepFocus(*tree->FocusNode());
    EXPECT_EQ("4", Focused());
    // Outside a layer a disabled focus stays where it is.
    Layout(Hash({{"add", Array({Add(5, Nil(), "window"), Add(6, 5, "button"), Add(7, 5, "button")})},
                 {"focus", 7}}));
    ASSERT_EQ("7", Focused());
    Layout(Hash({{"set", Array({Array({7, Hash({{"enabled", false}})})})}}));
    tree->KeepFocus(*tree->FocusNode());
    EXPECT_EQ("7", Focused());
    // A focus that can no longer be held goes to the root's first component.
    Layout(Hash({{"set", Array({Array({7, Hash({{"visible", false}})})})}}));
    tree->KeepFocus(*tree->FocusNode());
    EXPECT_EQ("6", Focused());
}

TEST_F(ComponentTreeTest, TheWayIntoAPageAndTheHandOverAreNotedInLayers) {
    // Button 2 lies outside the tab page and button 5 inside it, so moving from one to the other
    // crosses the edge of page 4.
    Layout(Hash({{"add", Array({Add(1, Nil(), "window", Hash({{"layer", true}})), Add(2, 1, "button"),
                                Add(3, 1, "tabs"), Add(4, 3, "box", Hash({{"tab_page", true}})),
                                Add(5, 4, "button")})},
                 {"focus", 2}}));
    Layout(Hash({{"focus", 5}}));
    Node& page = *tree->Find(4);
    // The page remembers where the focus entered from, and the component that received it
    // remembers who handed it over; here both are button 2.
    EXPECT_EQ(tree->Find(2), page.CameFrom.lock().get());
    EXPECT_EQ(tree->Find(2), tree->Find(5)->HandedFrom.lock().get());
    // Going back the way it came clears the hand-over.
    Layout(Hash({{"focus", 2}}));
    EXPECT_EQ(nullptr, tree->Find(5)->HandedFrom.lock().get());
    EXPECT_EQ(nullptr, page.CameFrom.lock().get());
}

TEST_F(ComponentTreeTest, ResetForgetsComponentsAndKeepsTheCounters) {
    Layout(Hash({{"screen", Array({800, 600})},
                 {"add", Array({Add(1, Nil(), "window"), Add(2, 1, "button")})},
                 {"focus", 2}}));
    // The raise is copied as a number because the reset forgets the node it is read from.
    const int64_t raised = tree->Find(1)->Raise;
    tree->Reset();
    EXPECT_EQ(0u, tree->Count());
    EXPECT_EQ("none", Focused());
    EXPECT_EQ(std::make_pair(800, 600), *tree->Screen());
    // The id 1 is free again after the reset, so the same window can be added without a refusal.
    const RubyRef report = Layout(Hash({{"add", Array({Add(1, Nil(), "window")})}}));
    // The raise counter runs on through a reset instead of starting over.
    EXPECT_GT(tree->Find(1)->Raise, raised);
    // The order is reported afresh, as is every rectangle.
    EXPECT_EQ("[1]", Key(report, "order"));
    EXPECT_NE("none", Key(report, "rects"));
}

TEST_F(ComponentTreeTest, TheResetTopicAnswersNothing) {
    Layout(Hash({{"add", Array({Add(1, Nil(), "window")})}}));
    const std::string_view topic = ComponentTree::ResetTopic;
    const std::vector<uint8_t> bytes = test::Dump(Nil());
    // The call is made directly because the Layout helper expects a reply, and this topic sends
    // none.
    const int32_t n = context.Call({reinterpret_cast<const uint8_t*>(topic.data()), topic.size()}, bytes, buffer);
    EXPECT_EQ(0, n);
    EXPECT_EQ(0u, tree->Count());
}

// A chain of boxes `levels` deep, a root first, with a button at the bottom.
RubyRef Chain(int32_t levels) {
    // Each id equals its level. For 64 levels that makes window 1, boxes 2 to 63, button 64 and
    // label 65. It needs at least two levels, since the window and the button would otherwise
    // share the id 1.
    auto adds = RubyArray::Make();
    adds->Add(Add(1, Nil(), "window"));
    for (int32_t id = 2; id < levels; ++id) {
        adds->Add(Add(id, id - 1, "box"));
    }
    adds->Add(Add(levels, levels - 1, "button"));
    adds->Add(Add(levels + 1, levels, "label"));  // one level too deep when levels is the cap
    return Hash({{"add", RubyRef(adds)}, {"focus", levels}});
}

TEST_F(ComponentTreeTest, AComponentCannotLieDeeperThanTheCap) {
    // Label 65 is the one entry past the cap, so it is refused alone and the 64 components above
    // it stand.
    const RubyRef report = Layout(Chain(ComponentTree::MostLevels));
    EXPECT_EQ("[[65, \"A component cannot lie more than 64 levels deep.\", true]]", Key(report, "refused"));
    EXPECT_EQ(64u, tree->Count());
    // Adding below the deepest level later is refused the same way, and what lies below is skipped.
    const RubyRef later = Layout(Hash({{"add", Array({Add(70, 64, "label"), Add(71, 70, "label")})}}));
    // Entry 71 does not appear in the list: its parent was never added, and such children are
    // skipped without a word.
    EXPECT_EQ("[[70, \"A component cannot lie more than 64 levels deep.\", true]]", Key(later, "refused"));
    EXPECT_EQ(64u, tree->Count());
}

// The walks recurse on the script thread, whose stack is that of the library's own threads at
// least: a tree at the cap is laid out, navigated and removed on such a stack.
TEST_F(ComponentTreeTest, ATreeAtTheCapFitsTheStackOfALibraryThread) {
    // The lock guards the flag and the failure text, which pass the outcome from the started
    // thread to the waiting test.
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::string failure;
    Threads::Start("deep tree", [&] {
        // The outcome is gathered in a local text and handed over once at the end, so the lock is
        // not held while the tree is at work.
        std::string seen;
        try {
            // Laying out, tabbing and removing each run here on the started thread, because it is
            // the size of its stack that matters.
            Layout(Chain(ComponentTree::MostLevels));
            Node* bottom = tree->Find(ComponentTree::MostLevels);
            // The button is the only stop in the chain, so a tab forward from it has to go round
            // and end on it again.
            if (tree->FocusNode() != bottom || !bottom->Rect) {
                seen = "the deepest button was not focused and laid out";
            } else if (Focus::Tab(*tree->Find(1), bottom, false) != bottom) {
                seen = "tab did not come back to the only stop";
            } else {
                // Removing the root takes the whole chain with it, so the walk down for the
                // removal goes to the cap as well.
                Layout(Hash({{"remove", Array({1})}}));
                if (tree->Count() != 0) {
                    seen = "the tree was not removed";
                }
            }
        } catch (const std::exception& e) {
            // An exception is turned into the failure text, so it is reported by the test instead
            // of leaving the thread.
            seen = e.what();
        }
        const std::lock_guard<std::mutex> guard(lock);
        failure = seen;
        done = true;
        ended.notify_one();
    });
    std::unique_lock<std::mutex> guard(lock);
    // The condition is checked before the first wait, so a thread that finished early is not
    // missed, and a wake-up without cause does not end the wait.
    ASSERT_TRUE(ended.wait_for(guard, std::chrono::seconds(10), [&] { return done; })) << "the thread never ended";
    EXPECT_EQ("", failure);
}

}  // namespace
}  // namespace qw
