/*
 * Drives a toast queue with a hand-set clock and compares the exact events it posts, from one
 * toast's slide to full stacks, replacements, drops and refusals. A test adds toasts through
 * Toast, then moves time with TickAt, which runs one Tick and returns what the queue's callback
 * received; Event builds the payload to compare it with. The order of calls matters, because a
 * toast's life starts at the first tick that shows it, not when it is added. In an event, a shown
 * toast reads id, x, y and opacity up to 255, and gone lists ids. The last tests read stack
 * options directly and call the queue through the host's topics.
 */
#include "ui/notices/NoticeQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "bridge/BridgeRequestException.h"
#include "ui/UiHost.h"
#include "ui/UiTopicCalls.h"

namespace qw {
namespace {

using test::Array;

// Serves for option arguments and for expected payloads alike; the latter works because comparing
// two RubyRefs compares their contents, not their handles.
RubyRef Options(std::initializer_list<std::pair<RubyRef, RubyRef>> pairs) {
    auto hash = RubyHash::Make();
    for (const auto& [key, value] : pairs) {
        hash->Add(key, value);
    }
    return hash;
}

// Ruby's nil is a value and differs from an empty RubyRef: tests pass nil for an argument left
// out, while an empty handle stands for no event or no reply.
const RubyRef& Nil() {
    return RubyNil::Value();
}

// A queue on a clock the test sets, with the game in front unless told otherwise.
class NoticeQueueTest : public ::testing::Test {
protected:
    // [id, ms, key, group, width, height, stack] with a 200 x 40 toast.
    RubyRef Toast(int64_t id, RubyRef ms = Nil(), RubyRef key = Nil(), RubyRef group = Nil(), RubyRef stack = Nil()) {
        // The array is read by position, so the stack has to stay at index 6. Nil there picks the
        // general stack, and nil for ms picks the time of the stack.
        return queue.Add(Array({id, ms, key, group, 200, 40, stack}));
    }
    // Ticks at `at` seconds; answers the event it posted, or an empty handle for none.
    RubyRef TickAt(double at) {
        now = at;
        // Events of earlier ticks are thrown away, so the answer belongs to this tick alone.
        posts.clear();
        queue.Tick(Nil());
        // One tick packs its arrivals, moves and departures into a single event, so more than one
        // post is a failure.
        EXPECT_LE(posts.size(), 1u);
        return posts.empty() ? RubyRef() : posts.back();
    }
    // An event carries gone even when it is empty; a hash without it would not compare equal.
    static RubyRef Event(std::initializer_list<RubyRef> shown, std::initializer_list<RubyRef> gone = {}) {
        return Options({{"shown", RubyArray::Of(shown)}, {"gone", RubyArray::Of(gone)}});
    }
    RubyRef Define(RubyRef name, RubyRef options) { return queue.Define(Array({name, options})); }

    // The queue's callbacks reach these members through this, so they stand before it: members are
    // constructed in order and destroyed in reverse, which keeps them alive as long as the queue.
    double now = 0;
    bool front = true;
    std::vector<std::string> lines;
    std::vector<RubyRef> posts;
    NoticeQueue queue{[this] { return now; }, [this] { return front; },
                      [this](const std::string& line) { lines.push_back(line); },
                      [this](std::string_view topic, RubyRef payload) {
                          EXPECT_EQ(topic, "notices.toasts");
                          posts.push_back(std::move(payload));
                      }};
};

// A time of nil falls back to the stack's 3 s, and a negative time counts as 0.
TEST_F(NoticeQueueTest, AnswersEachToastsTimeInMilliseconds) {
    EXPECT_EQ(Toast(1), RubyRef(3000));
    EXPECT_EQ(Toast(2, 1500), RubyRef(1500));
    EXPECT_EQ(Toast(3, 0), RubyRef(0));
    EXPECT_EQ(Toast(4, -20), RubyRef(0));
    EXPECT_EQ(Toast(5, std::numeric_limits<int64_t>::max()), RubyRef(std::numeric_limits<int64_t>::max()));
    const std::pair<const char*, int64_t> stacks[] = {
        {"0.0625", 62},  // 62.5 ms: halves to even
        {"0.1875", 188},
        {"2.5", 2500},
        {"1e300", std::numeric_limits<int64_t>::max()},  // past 64 bits
    };
    for (const auto& [seconds, ms] : stacks) {
        // Redefining s on each round changes the time the next toast gets. Id 9 is added again and
        // again without a key, and that neither replaces nor refuses a toast.
        Define("s", Options({{"seconds", seconds}}));
        EXPECT_EQ(Toast(9, Nil(), Nil(), Nil(), "s"), RubyRef(ms)) << seconds;
    }
}

TEST_F(NoticeQueueTest, AToastSlidesInStaysFadesOutAndIsGone) {
    EXPECT_EQ(Toast(7), RubyRef(3000));
    // Toast 7 was added at second 0, but its time starts here, at its first tick. It begins its
    // own width of 200 plus 8 to the left of its place.
    EXPECT_EQ(TickAt(10), Event({Array({7, -208, 0, 0})}));
    // Half of the 0.25 s slide: the distance left is 208 x (1 - 0.5)^3 = 26, while opacity grows
    // evenly to 255 x 0.5 = 127.5, shown as 128.
    EXPECT_EQ(TickAt(10.125), Event({Array({7, -26, 0, 128})}));
    EXPECT_EQ(TickAt(10.25), Event({Array({7, 0, 0, 255})}));
    EXPECT_FALSE(TickAt(11)) << "a toast at rest posts nothing";
    EXPECT_FALSE(TickAt(13));
    // The 3 s ended at 13 and the fade takes 1 s. Halfway, the toast has risen 22 of the 44 pixels
    // it takes up, 40 for its height and 4 for the gap.
    EXPECT_EQ(TickAt(13.5), Event({Array({7, 0, -22, 128})}));
    // The rise is eased but the opacity is not: after 0.875 of the fade an even rise would be
    // 38.5, not 42, while 255 x 0.125 = 31.9 is shown as 32.
    EXPECT_EQ(TickAt(13.875), Event({Array({7, 0, -42, 32})}));
    // The id is reported gone once, so the tick after this one has nothing to post.
    EXPECT_EQ(TickAt(14), Event({}, {7}));
    EXPECT_FALSE(TickAt(14.5));
    // Long after, a new toast on the empty queue slides in as if no time had passed.
    Toast(8, 500);
    EXPECT_EQ(TickAt(500), Event({Array({8, -208, 0, 0})}));
    EXPECT_EQ(TickAt(500.125), Event({Array({8, -26, 0, 128})}));
}

TEST_F(NoticeQueueTest, AZeroTimeFadesAsSoonAsShown) {
    Toast(1, 0);
    EXPECT_EQ(TickAt(0), Event({Array({1, -208, 0, 0})}));
    // A zero time skips the stay, not the animations: the fade runs from second 0 beside the
    // slide, which was over at 0.25, so x is 0 here.
    EXPECT_EQ(TickAt(0.5), Event({Array({1, 0, -22, 128})}));
    EXPECT_EQ(TickAt(1), Event({}, {1}));
}

TEST_F(NoticeQueueTest, AnOlderToastMakesRoomForTheNewerOverAFifthOfASecond) {
    // 252 high: the room, 256 x EaseOut(0.625) = 242.5 after 0.125 s, shows halves going to even.
    queue.Add(Array({1, Nil(), Nil(), Nil(), 200, 252, Nil()}));
    TickAt(0);
    TickAt(1);
    queue.Add(Array({2, Nil(), Nil(), Nil(), 200, 252, Nil()}));
    // Room for the newer toast opens from 0, so the older one has not moved yet on the tick that
    // starts the slide.
    EXPECT_EQ(TickAt(1), Event({Array({1, 0, 0, 255}), Array({2, -208, 0, 0})}));
    // 0.125 s of 0.2 s is 0.625, and EaseOut gives 1 - 0.375^3 = 0.947 of the 256 pixels, which
    // are the height of 252 plus the gap of 4.
    EXPECT_EQ(TickAt(1.125), Event({Array({1, 0, 242, 255}), Array({2, -26, 0, 128})}));
    EXPECT_EQ(TickAt(1.25), Event({Array({1, 0, 256, 255}), Array({2, 0, 0, 255})}));
    EXPECT_FALSE(TickAt(1.5));
}

TEST_F(NoticeQueueTest, ASixthToastWaitsWithoutAgeingUntilOneIsGone) {
    for (int id = 1; id <= 6; ++id) {
        Toast(id, 1000);
    }
    const RubyRef first = TickAt(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->AsHash()["shown"]->AsArray().Count(), 5u);
    // All five are half faded here but still hold their places, so the sixth has to wait until
    // they are gone at 2.
    TickAt(1.5);
    EXPECT_EQ(TickAt(2), Event({Array({6, -208, 0, 0})}, {1, 2, 3, 4, 5}));
    // Its 1 s counts from 2, when it was first shown, so it stays until 3 and is half faded at
    // 3.5.
    EXPECT_EQ(TickAt(3.5), Event({Array({6, 0, -22, 128})}));
    EXPECT_EQ(TickAt(4), Event({}, {6}));
}

TEST_F(NoticeQueueTest, ASameKeyReplacesItsToastInTheSameStackOnly) {
    Define("other", Options({}));
    Toast(1, Nil(), "k");
    // Shares the key but not the stack, so toast 3 leaves it alone. It is still listed in the
    // event for that replacement, since events carry unchanged toasts too.
    Toast(2, Nil(), "k", Nil(), "other");
    TickAt(0);
    TickAt(1);
    EXPECT_EQ(Toast(3, 5000, "k"), RubyRef(5000));
    // Shown at once, fully opaque, in the old one's place; the old id is gone.
    EXPECT_EQ(TickAt(1), Event({Array({3, 0, 0, 255}), Array({2, 0, 0, 255})}, {1}));
    // The replacement keeps its own time: at 3.5 s only the toast of the other stack fades.
    EXPECT_EQ(TickAt(3.5), Event({Array({3, 0, 0, 255}), Array({2, 0, -22, 128})}));
    // A waiting toast is replaced as it waits.
    for (int id = 10; id < 14; ++id) {
        Toast(id);
    }
    // Toasts 3 and 10 to 13 take the five places of the general stack, so 20 has to wait, and 21
    // then replaces it before it was shown.
    Toast(20, Nil(), "w");
    Toast(21, Nil(), "w");
    const RubyRef event = TickAt(3.75);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->AsHash()["gone"], Array({20}));
    EXPECT_EQ(event->AsHash()["shown"]->AsArray().Count(), 6u);  // 5 of the general stack, 1 of "other"
}

TEST_F(NoticeQueueTest, DropsFadeShownToastsAndRemoveWaitingOnes) {
    // Indexed by id, so the first entry is unused: toast 2 has the key a and toast 6 the key b.
    // Toasts 6 and 7 wait behind the five places.
    const RubyRef keys[] = {Nil(), Nil(), "a", Nil(), Nil(), Nil(), "b", Nil()};
    for (int id = 1; id <= 7; ++id) {
        Toast(id, 10000, keys[id], id > 3 ? RubyRef("late") : Nil());
    }
    TickAt(0);
    // At rest, 5 is at 0, 4 at 44, 3 at 88, 2 at 132 and 1 at 176. Halfway through the fades
    // below, a dropped toast still takes 22, so toast 1 comes to 22 + 22 + 44 + 22 = 110. Toast 2
    // comes to 22 + 22 + 44, less its own rise of 22, which is 66.
    TickAt(1);
    // A nil key matches no toast, not even those added with a nil key.
    EXPECT_EQ(queue.Drop(Nil()), RubyRef(false));
    EXPECT_EQ(queue.Drop("c"), RubyRef(false));
    EXPECT_EQ(queue.Drop("a"), RubyRef(true));
    EXPECT_EQ(queue.Drop("b"), RubyRef(true));
    // Three and not four: toast 6 was in this group too, but dropping the key b has already
    // removed it.
    EXPECT_EQ(queue.DropGroup("late"), RubyRef(3));
    EXPECT_EQ(queue.DropGroup("nobody"), RubyRef(0));
    // 6 and 7 waited and are gone at once; 2, 4 and 5 (shown) fade from now and close their room.
    EXPECT_EQ(TickAt(1.5), Event({Array({1, 0, 110, 255}), Array({2, 0, 66, 128}), Array({3, 0, 44, 255}),
                                  Array({4, 0, 0, 128}), Array({5, 0, -22, 128})},
                                 {6, 7}));
    // The rooms of the dropped toasts are closed, so only the 44 of toast 3 is left above toast 1.
    EXPECT_EQ(TickAt(2), Event({Array({1, 0, 44, 255}), Array({3, 0, 0, 255})}, {2, 4, 5}));
    // A key of the wrong type throws instead of answering false. A nil group throws as well,
    // although a nil key is accepted.
    EXPECT_THROW(queue.Drop(7), RubyValueException);
    EXPECT_THROW(queue.DropGroup(Nil()), RubyValueException);
}

TEST_F(NoticeQueueTest, TheThirtyThirdToastDropsTheOldestWaitingOneAndIsLoggedOnceAMinute) {
    for (int id = 1; id <= 33; ++id) {
        Toast(id);
    }
    const RubyRef event = TickAt(0);
    ASSERT_TRUE(event);
    // A stack holds 32 toasts, shown and waiting together. Nothing was shown before this tick, so
    // the 33rd pushed out toast 1 while it still waited.
    EXPECT_EQ(event->AsHash()["gone"], Array({1}));
    // Shown toasts are listed from the oldest to the newest, so the first one is the oldest that
    // was kept.
    EXPECT_EQ(event->AsHash()["shown"]->AsArray()[0]->AsArray()[0], RubyRef(2));
    EXPECT_EQ(lines, std::vector<std::string>{"notices: a toast stack was full, so the oldest 1 waiting toast was dropped"});
    // 27 wait behind 5 shown: two more drop the 7th and 8th.
    Toast(34);
    Toast(35);
    // Toasts dropped from the line come first in gone, followed by those whose time and fade have
    // run out.
    EXPECT_EQ(TickAt(30)->AsHash()["gone"], Array({7, 8, 2, 3, 4, 5, 6}));
    // Only 30 s have passed since the first line, so the two new drops are counted but stay
    // unlogged until the tick at 60.
    EXPECT_EQ(lines.size(), 1u);
    TickAt(60);
    EXPECT_EQ(lines.back(), "notices: a toast stack was full, so the oldest 2 waiting toasts were dropped");
    TickAt(200);
    // More than a minute has passed again, but nothing was dropped in it, so there is no line.
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(NoticeQueueTest, EachCornerAndASpotPlaceTheirToasts) {
    struct Case {
        const char* what;
        RubyRef options;
        int32_t firstX, firstY;   // a lone toast on its first tick
        int32_t olderY, newerY;   // two toasts at rest
    };
    // A slide starts at the toast's size plus 8, so 208 sideways and 48 up or down. Unless
    // newest_on_top says otherwise, the newest toast sits at y 0, next to the corner or spot, and
    // the older one moves 44 away in the direction of growth. Where the option reverses that, the
    // older one keeps 0 and the newer one takes the far place.
    const Case cases[] = {
        {"top left", Options({{"corner", "top_left"}}), -208, 0, 44, 0},
        {"top right", Options({{"corner", "top_right"}}), 208, 0, 44, 0},
        {"bottom left", Options({{"corner", "bottom_left"}}), -208, 0, -44, 0},
        {"bottom right", Options({{"corner", "bottom_right"}}), 208, 0, -44, 0},
        {"a spot", Options({{"at", Array({40, 60})}}), -208, 0, 44, 0},
        {"sliding from the top", Options({{"slide_from", "top"}}), 0, -48, 44, 0},
        {"sliding from the bottom", Options({{"slide_from", "bottom"}}), 0, 48, 44, 0},
        {"growing up", Options({{"grows", "up"}}), -208, 0, -44, 0},
        {"the newest at the bottom", Options({{"newest_on_top", false}}), -208, 0, 0, 44},
        {"bottom right, newest on top", Options({{"corner", "bottom_right"}, {"newest_on_top", true}}), 208, 0, 0,
         -44},
    };
    for (const Case& c : cases) {
        // A queue keeps its toasts and definitions, and the clock goes back to 0 for each case, so
        // a shared queue would mix the cases.
        NoticeQueue fresh([this] { return now; }, [] { return true; }, [](const std::string&) {},
                          [this](std::string_view, RubyRef payload) { posts.push_back(std::move(payload)); });
        fresh.Define(Array({"s", c.options}));
        const auto tick = [&](double at) {
            now = at;
            posts.clear();
            fresh.Tick(Nil());
            return posts.empty() ? RubyRef() : posts.back();
        };
        fresh.Add(Array({1, Nil(), Nil(), Nil(), 200, 40, "s"}));
        EXPECT_EQ(tick(0), Event({Array({1, c.firstX, c.firstY, 0})})) << c.what;
        tick(1);
        fresh.Add(Array({2, Nil(), Nil(), Nil(), 200, 40, "s"}));
        // Starts the second toast's slide at 1, so that it is over at 1.25. Without this tick the
        // slide would only begin at 1.25 and the toast would not be at rest.
        tick(1);
        EXPECT_EQ(tick(1.25), Event({Array({1, 0, c.olderY, 255}), Array({2, 0, c.newerY, 255})})) << c.what;
    }
}

TEST_F(NoticeQueueTest, QueuedToastsFollowARedefinedStackFromTheNextTick) {
    Toast(1);
    TickAt(0);
    TickAt(1);
    // A nil name redefines the general stack, which toast 1 already uses without any definition.
    Define(Nil(), Options({{"corner", "bottom_right"}, {"slide_from", "top"}}));
    Toast(2);
    // Toast 2 comes from the new side, 48 above its place. Toast 1 reads 0 because the room for
    // the newer one has only begun to open.
    EXPECT_EQ(TickAt(1), Event({Array({1, 0, 0, 255}), Array({2, 0, -48, 0})}));
    EXPECT_TRUE(lines.empty()) << "the general stack logs no definition";
}

TEST_F(NoticeQueueTest, AToastForAnUnknownStackIsRefusedAndLogged) {
    // A refusal answers nil and adds nothing, which is why the tick further down posts no event.
    EXPECT_EQ(Toast(7, Nil(), Nil(), Nil(), "nope"), Nil());
    // Only the stack is read before the refusal: the id is shown as it came.
    EXPECT_EQ(queue.Add(Array({"seven", "x", 1, 2, 3, 4, "gone"})), Nil());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "notices: toast 7 was refused: no mod defined the toast stack nope",
                         "notices: toast \"seven\" was refused: no mod defined the toast stack gone"}));
    EXPECT_FALSE(TickAt(0));
    // The general stack is known, so the other items are read as well and a time that is no number
    // throws.
    EXPECT_THROW(queue.Add(Array({1, "x", Nil(), Nil(), 1, 1, Nil()})), RubyValueException);
    // With six items the read of the stack at index 6 runs past the end, which is another
    // exception than the one for a wrong type.
    EXPECT_THROW(queue.Add(Array({1, Nil(), Nil(), Nil(), 1, 1})), std::out_of_range);
}

TEST_F(NoticeQueueTest, TheGameClockRunsInFrontOnlyAndAtMostATenthASecondACall) {
    const std::pair<double, bool> calls[] = {{0, true},  {1, true},  {1.05, true}, {2, false},
                                             {3, false}, {3.02, true}, {3.03, true}};
    // From 0 to 1 only 100 ms of the 1000 count. Calls in the background add nothing but still
    // move the starting point: from 3 to 3.02 is 20 ms, which gives 170. Measured from 1.05, the
    // gap would reach the limit and give 250.
    const int64_t wanted[] = {0, 100, 150, 150, 150, 170, 180};
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        now = calls[i].first;
        front = calls[i].second;
        EXPECT_EQ(queue.Clock(), RubyRef(wanted[i])) << "call " << i;
    }
}

TEST(ToastStack, OptionsAreReadInOrderAndProblemsAreLoggedNotFailed) {
    struct Case {
        // No name means the general stack, whose problems are logged like those of a named one but
        // whose definition is not.
        std::optional<std::string> name;
        RubyRef options;
        RubyRef placement;
        std::vector<std::string> lines;
    };
    // Placement holds just these three values, so the other options can be checked only through
    // the log lines. Once at is used, corner is nil.
    const auto placement = [](RubyRef corner, RubyRef at, const char* grows) {
        return Options({{"corner", corner}, {"at", at}, {"grows", grows}});
    };
    const std::string defaults = "at the top left, sliding in from the left, growing down, 5 at most, 3 s each, "
                                 "the newest on top";
    const Case cases[] = {
        {std::nullopt, Options({}), placement("top_left", Nil(), "down"), {}},
        {"s", Options({}), placement("top_left", Nil(), "down"), {"notices: toast stack s defined: " + defaults}},
        {"s",
         Options({{"at", Array({40, 60})}, {"corner", "top_right"}}),
         placement(Nil(), Array({40, 60}), "down"),
         {"notices: toast stack s was given both corner and at, so at places it",
          "notices: toast stack s defined: at 40, 60, sliding in from the left, growing down, 5 at most, 3 s each, "
          "the newest on top"}},
        {"s",
         Options({{"corner", "bottom_right"}, {"most_shown", 32}, {"seconds", " +2.5e0 "}}),
         placement("bottom_right", Nil(), "up"),
         {"notices: toast stack s defined: at the bottom right, sliding in from the right, growing up, 32 at most, "
          "2.5 s each, the newest at the bottom"}},
        {std::nullopt,
         Options({{"colour", "red"}, {7, 1}, {"most_shown", 0}}),
         placement("top_left", Nil(), "down"),
         {"notices: the general toast stack was given the option colour, which no toast stack knows, so it does "
          "nothing",
          "notices: the general toast stack was given the option 7, which no toast stack knows, so it does nothing",
          "notices: the general toast stack refused most_shown: 0, which is not a whole number from 1 to 32, so it "
          "keeps its default"}},
        {std::nullopt,
         Options({{"at", Array({1})}, {"corner", "Top_Left"}, {"slide_from", "up"}, {"grows", true},
                  {"newest_on_top", "yes"}, {"most_shown", 33}}),
         placement("top_left", Nil(), "down"),
         {"notices: the general toast stack refused at: [1], which is not a spot of two whole numbers such as "
          "[40, 60], so it keeps its default",
          "notices: the general toast stack refused corner: \"Top_Left\", which is not top_left, top_right, "
          "bottom_left or bottom_right, so it keeps its default",
          "notices: the general toast stack refused slide_from: \"up\", which is not left, right, top or bottom, so "
          "it keeps its default",
          "notices: the general toast stack refused grows: true, which is not up or down, so it keeps its default",
          "notices: the general toast stack refused newest_on_top: \"yes\", which is not true or false, so it keeps "
          "its default",
          "notices: the general toast stack refused most_shown: 33, which is not a whole number from 1 to 32, so it "
          "keeps its default"}},
        {"up",
         Options({{"corner", "top_right"}, {"grows", "up"}, {"newest_on_top", true}, {"seconds", 10}}),
         placement("top_right", Nil(), "up"),
         {"notices: toast stack up defined: at the top right, sliding in from the right, growing up, 5 at most, "
          "10 s each, the newest on top"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        const ToastStack stack =
            ToastStack::Read(c.name, c.options->AsHash(), [&](const std::string& line) { lines.push_back(line); });
        EXPECT_EQ(stack.Placement(), c.placement) << c.options;
        EXPECT_EQ(lines, c.lines) << c.options;
    }
    // 4294967296 is 2^32, a whole number that does not fit 32 bits. It throws, while a malformed
    // spot such as [1] is logged and leaves the default.
    EXPECT_THROW(ToastStack::Read("s", Options({{"at", Array({0, 4294967296LL})}})->AsHash(),
                                  [](const std::string&) {}),
                 RubyValueException);
}

TEST(ToastStack, SecondsAreFiniteNumbersAboveZero) {
    // Strings may have blank space around them and one plus sign, but no hexadecimal digits or
    // trailing letters. 1e400 is past the range of a double, so it is not finite. The largest
    // unsigned 64-bit Integer has no exact double: both sides round to 2^64 and so compare equal.
    const std::pair<RubyRef, std::optional<double>> cases[] = {
        {"2.5", 2.5},   {" \t2.5\r\n", 2.5}, {"+.5", 0.5},        {"5.", 5.0},     {"1E3", 1000.0},
        {2, 2.0},       {BigInteger::FromUnsigned(18446744073709551615ULL), 18446744073709551615.0},
        {"-1", {}},     {"0", {}},           {"-0", {}},          {0, {}},         {-3, {}},
        {"abc", {}},    {"", {}},            {"+", {}},           {"--1", {}},     {"+-1", {}},
        {"2.5x", {}},   {"nan", {}},         {"inf", {}},         {"1e400", {}},   {"0x10", {}},
        {true, {}},     {Array({1}), {}},
    };
    for (const auto& [value, seconds] : cases) {
        EXPECT_EQ(ToastStack::SecondsOf(*value), seconds) << value;
    }
}

// The queue as the registration routine builds it: a model of the host with five topics.
TEST(NoticeQueueTopics, RegisterAddsTheModelAndItsTopicsInOrder) {
    test::UiTopicCalls calls;
    const std::shared_ptr<UiHost> host = UiHost::Make(&calls.context);
    bool front = true;
    NoticeQueue::Register(*host, [&front] { return front; });
    ASSERT_NE(host->Find("notices"), nullptr);
    const std::vector<std::string>& topics = calls.context.Topics();
    // Only the last five topics are compared, so those the host added before them do not matter.
    EXPECT_EQ(std::vector<std::string>(topics.end() - 5, topics.end()),
              (std::vector<std::string>{"notices.toast", "notices.stack", "notices.drop", "notices.drop_group",
                                        "notices.clock"}));

    EXPECT_EQ(calls.Call("notices.toast", Array({5, 1500, Nil(), Nil(), 200, 40, Nil()})),
              test::OkEnvelope(1500));
    // The nil of a refusal turns into no reply at all; the reason is found only in the log, as
    // checked at the end.
    EXPECT_FALSE(calls.Call("notices.toast", Array({5, 1500, Nil(), Nil(), 200, 40, "nobody"})));
    // Running past the end of a short array is reported as an internal error, while the wrong type
    // in the next call is a bad_request of the caller.
    EXPECT_EQ(test::UiTopicCalls::ErrorOf(calls.Call("notices.toast", Array({5, 1500}))).substr(0, 9),
              "internal:");
    EXPECT_EQ(test::UiTopicCalls::ErrorOf(calls.Call("notices.stack", Array({Nil(), 3}))),
              "bad_request: Expected a Hash, found an Integer.");
    // The host's tick reaches the queue's Tick, and the event it posts is held until Drain takes
    // it.
    EXPECT_FALSE(calls.Call("ui.tick", Options({{"notices", Nil()}})));
    EXPECT_EQ(calls.Drain(1), Array({Array({"notices.toasts",
                                            Options({{"shown", Array({Array({5, -208, 0, 0})})},
                                                     {"gone", Array({})}})})}));
    // The two drop topics take the bare String, not an array around it.
    EXPECT_EQ(calls.Call("notices.drop", "none"), test::OkEnvelope(false));
    EXPECT_EQ(calls.Call("notices.drop_group", "none"), test::OkEnvelope(0));
    // The first call has no earlier one to measure from, so the game clock starts at 0.
    EXPECT_EQ(calls.Call("notices.clock", Nil()), test::OkEnvelope(0));
    EXPECT_NE(std::find(calls.log->lines.begin(), calls.log->lines.end(),
                        "notices: toast 5 was refused: no mod defined the toast stack nobody"),
              calls.log->lines.end());
}

}  // namespace
}  // namespace qw
