/*
 * Drives InputModel tick by tick with a fake device and compares the ui.input events it posts, in
 * their text form, and the answers of its query methods. A test sets the readings on FakeSource;
 * Tick() then sends buttons and a request through UiHost to the model and returns the events of
 * that one tick. The model posts when its state differs from the last event, so Settle() gets the
 * first two ticks out of the way before exact events are expected. Presses, drags and watched keys
 * are remembered between ticks, so the order of the steps matters.
 */
#include "input/InputModel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/BridgeRequestException.h"
#include "bridge/marshal/RubyValue.h"
#include "support/RecordingLog.h"
#include "ui/UiHost.h"

namespace qw {
namespace {

using test::RecordingLog;

RubyRef H(std::initializer_list<std::pair<const char*, RubyRef>> pairs) {
    auto hash = RubyHash::Make();
    for (const auto& [key, value] : pairs) {
        hash->Set(key, value);
    }
    return hash;
}

RubyRef A(std::initializer_list<RubyRef> items) {
    return RubyArray::Of(items);
}

// A device whose every reading the test sets.
class FakeSource : public IInputSource {
public:
    bool GameInFront() override { return front; }
    std::optional<ClientPointer> Pointer() override { return pointer; }
    bool KeyDown(int32_t code) override { return held.contains(code); }
    bool ButtonsSwapped() override {
        ++swap_reads;
        return swapped;
    }
    // Taking empties the count, so a notch is answered once; a model that skips a take finds the
    // notches at the next one.
    int32_t TakeWheel() override { return std::exchange(wheel, 0); }
    void TakeKeyPresses(KeySet& into) override {
        into = presses;
        presses.fill(0);
    }
    std::optional<std::vector<uint8_t>> ButtonAssign() override {
        ++assign_reads;
        return assign;
    }

    // A press that went down and up between two ticks: it is in the presses but not in held. Code
    // 66 sets bit 2 of word 1.
    void Tap(int32_t code) { presses[code / 64] |= 1ull << (code % 64); }
    // The client area equals the model's starting screen of 640 by 480, so these coordinates come
    // out unscaled.
    void At(int32_t x, int32_t y) { pointer = ClientPointer{x, y, 640, 480}; }

    bool front = true;
    std::optional<ClientPointer> pointer;
    // Key codes as Windows numbers them; 1 and 2 are the left and right mouse buttons.
    std::set<int32_t> held;
    bool swapped = false;
    int32_t wheel = 0;
    KeySet presses{};
    std::optional<std::vector<uint8_t>> assign;
    int assign_reads = 0;
    int swap_reads = 0;
};

// The steady part of an event in its text form, keys in the event's order.
std::string Event(const std::string& mouse, int buttons, const std::string& keys = "{}", bool pad = false,
                  bool dbl = false, int wheel = 0) {
    return "{\"mouse\"=>" + mouse + ", \"buttons\"=>" + std::to_string(buttons) + ", \"double\"=>" +
           (dbl ? "true" : "false") + ", \"wheel\"=>" + std::to_string(wheel) + ", \"keys\"=>" + keys +
           ", \"front\"=>true, \"pad\"=>" + (pad ? "true" : "false") + "}";
}

// In the background the event has no pad entry, so Event() cannot build it.
const std::string Away =
    "{\"mouse\"=>nil, \"buttons\"=>0, \"double\"=>false, \"wheel\"=>0, \"keys\"=>{}, \"front\"=>false}";
const std::string DefaultAssign =
    "{\"A\"=>[16], \"B\"=>[27, 96, 45, 88], \"C\"=>[32, 13, 90], \"X\"=>[65], \"Y\"=>[83], \"Z\"=>[68], "
    "\"L\"=>[81, 33], \"R\"=>[87, 34]}";

class InputModelTest : public testing::Test {
protected:
    // Ticks the host with the buttons and the model's request; answers the ui.input events posted.
    std::vector<std::string> Tick(RubyRef request = H({}), int32_t buttons = 0, int32_t extra = 0) {
        host.Tick(H({{"buttons", buttons}, {"extra_buttons", extra}, {"input", std::move(request)}}));
        std::vector<std::string> events;
        // Takes the events out of the context, so the next Tick returns its own alone.
        for (const BridgeEvent& e : context.Events().TakeAll()) {
            EXPECT_EQ(e.Topic, "ui.input");
            events.push_back(e.Payload->ToString());
        }
        return events;
    }
    // Ticks past the first frame, which tells the assignment.
    void Settle() {
        // The second tick sends the same state without the assignment, since the payload differs
        // by that; after it a tick without news posts nothing.
        Tick();
        Tick();
    }

    // The order matters, as members are initialized from top to bottom: the context takes the log,
    // the host the context, the model the host and the source.
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    BridgeContext context{1, log, 1024};
    std::shared_ptr<UiHost> host_ptr = UiHost::Make(&context);
    UiHost& host = *host_ptr;
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    std::shared_ptr<InputModel> model = [this] {
        auto m = std::make_shared<InputModel>(&host, source);
        host.Add(m);
        return m;
    }();
};

TEST_F(InputModelTest, FirstTickTellsTheAssignmentThenTheSteadyStateIsSentOnce) {
    using V = std::vector<std::string>;
    const std::string steady = Event("nil", 0);
    const std::string first = steady.substr(0, steady.size() - 1) + ", \"assign\"=>" + DefaultAssign + "}";
    EXPECT_EQ(Tick(), V{first});
    EXPECT_EQ(log->lines, std::vector<std::string>{
                              "input: the game keeps no key settings of F1 on this PC, so the game's own "
                              "keys stand: A: 16, B: 27 96 45 88, C: 32 13 90, X: 65, Y: 83, Z: 68, "
                              "L: 81 33, R: 87 34"});
    EXPECT_EQ(Tick(), V{steady});
    EXPECT_EQ(Tick(), V{});
    source->At(10, 10);
    EXPECT_EQ(Tick(), V{Event("[10, 10]", 0)});
    EXPECT_EQ(Tick(), V{});
}

TEST_F(InputModelTest, PressHoldAndReleaseOfBothButtons) {
    using V = std::vector<std::string>;
    Settle();
    source->At(100, 50);
    source->held = {1};
    // The bits: 1 is left held, 4 left went down, 16 left went up. The right button has 2, 8 and
    // 32 for the same, and 64 marks a drag.
    EXPECT_EQ(Tick(), V{Event("[100, 50]", 1 | 4)});
    EXPECT_TRUE(model->LeftWentDown());
    EXPECT_TRUE(model->LeftDown());
    // Holding drops the went-down bit, which is a change and so one more event; only the next tick
    // is quiet.
    EXPECT_EQ(Tick(), V{Event("[100, 50]", 1)});
    EXPECT_EQ(Tick(), V{});
    EXPECT_FALSE(model->LeftWentDown());
    source->held = {2};
    EXPECT_EQ(Tick(), V{Event("[100, 50]", 2 | 8 | 16)});
    EXPECT_TRUE(model->LeftWentUp());
    EXPECT_TRUE(model->RightWentDown());
    source->held = {};
    EXPECT_EQ(Tick(), V{Event("[100, 50]", 32)});
    EXPECT_EQ(Tick(), V{Event("[100, 50]", 0)});
}

struct SecondPress {
    const char* name;
    int wait;  // ticks from the first press to the second
    int dx;
    int dy;
    bool double_click;
};

class InputModelDoubleClick : public InputModelTest, public testing::WithParamInterface<SecondPress> {};

TEST_P(InputModelDoubleClick, SecondPressWithinTicksAndPixels) {
    const SecondPress& p = GetParam();
    Settle();
    source->At(200, 200);
    source->held = {1};
    Tick();
    source->held = {};
    // The two presses take a tick each, so wait - 1 ticks lie between them: with wait 2 there is
    // one, which shows the model the release.
    for (int i = 1; i < p.wait; ++i) {
        Tick();
    }
    source->At(200 + p.dx, 200 + p.dy);
    source->held = {1};
    const std::vector<std::string> events = Tick();
    EXPECT_EQ(model->DoubleClicked(), p.double_click);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], Event("[" + std::to_string(200 + p.dx) + ", " + std::to_string(200 + p.dy) + "]",
                               1 | 4, "{}", false, p.double_click));
}

// The limits are 24 ticks and 6 pixels, measured for each axis by itself: 6 right and 6 up is
// about 8.5 pixels away and still counts, while 7 along one axis does not.
INSTANTIATE_TEST_SUITE_P(Presses, InputModelDoubleClick,
                         testing::Values(SecondPress{"TwoTicks", 2, 0, 0, true},
                                         SecondPress{"TwentyFourTicks", 24, 0, 0, true},
                                         SecondPress{"TwentyFiveTicks", 25, 0, 0, false},
                                         SecondPress{"SixPixelsBothWays", 10, 6, -6, true},
                                         SecondPress{"SevenPixelsRight", 10, 7, 0, false},
                                         SecondPress{"SevenPixelsUp", 10, 0, -7, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputModelTest, LateOrFarPressStartsANewPairAndATripleClickIsOneDouble) {
    Settle();
    source->At(50, 50);
    // One click takes two ticks, so that the model sees the button up in between. The answer is
    // read before the release tick, as it holds for the tick of the press.
    auto click = [&] {
        source->held = {1};
        Tick();
        const bool d = model->DoubleClicked();
        source->held = {};
        Tick();
        return d;
    };
    EXPECT_FALSE(click());
    for (int i = 0; i < 30; ++i) {
        Tick();
    }
    EXPECT_FALSE(click());  // too late: becomes the new first press
    EXPECT_TRUE(click());
    EXPECT_FALSE(click());  // the third press of a triple click starts a new pair
    EXPECT_TRUE(click());
}

TEST_F(InputModelTest, DragStartsPastSixPixelsAndLastsUntilRelease) {
    Settle();
    source->At(300, 300);
    source->held = {1};
    Tick();
    struct Step {
        int x;
        bool left;
        std::string event;
    };
    // Pressed at 300: 306 is 6 away and no drag yet, 307 is 7 away and starts one. Going back to
    // 300 does not end it; the release does, and moving without the button starts none.
    const Step steps[] = {
        {306, true, Event("[306, 300]", 1)},      {307, true, Event("[307, 300]", 1 | 64)},
        {300, true, Event("[300, 300]", 1 | 64)}, {300, false, Event("[300, 300]", 16)},
        {320, false, Event("[320, 300]", 0)},
    };
    for (const Step& s : steps) {
        source->At(s.x, 300);
        source->held = s.left ? std::set<int32_t>{1} : std::set<int32_t>{};
        EXPECT_EQ(Tick(), std::vector<std::string>{s.event}) << s.x;
    }
}

TEST_F(InputModelTest, PointerIsScaledToTheScreenAndDroppedOutsideTheClientArea) {
    struct Case {
        ClientPointer at;
        std::optional<ScreenPoint> expect;
    };
    // The scaled value is pointer * screen / client, rounded down: 639 * 640 / 1280 is 319.5 and
    // gives 319. A point equal to the width or height is already outside, and a client area
    // without width gives no pointer, as there is nothing to divide by. In the last case
    // 2147483646 * 640 does not fit 32 bits, yet 639 must come out.
    const Case cases[] = {
        {{639, 479, 1280, 960}, ScreenPoint{319, 239}},
        {{0, 0, 1280, 960}, ScreenPoint{0, 0}},
        {{1279, 959, 1280, 960}, ScreenPoint{639, 479}},
        {{1280, 10, 1280, 960}, std::nullopt},
        {{10, 960, 1280, 960}, std::nullopt},
        {{-1, 10, 1280, 960}, std::nullopt},
        {{0, 0, 0, 960}, std::nullopt},
        {{2147483646, 5, 2147483647, 10}, ScreenPoint{639, 240}},
    };
    Settle();
    for (const Case& c : cases) {
        source->pointer = c.at;
        Tick();
        EXPECT_EQ(model->Pointer(), c.expect) << c.at.ToString();
    }
    // The new screen already counts for the pointer of the same tick: 5 * 720 / 10 is 360.
    Tick(H({{"screen", A({1280, 720})}}));
    EXPECT_EQ(model->Pointer(), (ScreenPoint{1279, 360}));
    EXPECT_EQ(model->ScreenSize(), std::pair(1280, 720));
}

TEST_F(InputModelTest, WatchedKeysReportHeldAndWentDown) {
    using V = std::vector<std::string>;
    Settle();
    // In keys, 1 means held and 2 went down, so a fresh press that is still held is 3. A key that
    // is neither is left out.
    source->held = {65};
    // Held when it is watched: held only, never went down, until released and pressed again.
    EXPECT_EQ(Tick(H({{"watch", A({65, 66})}})), V{Event("nil", 0, "{65=>1}")});
    EXPECT_EQ(Tick(), V{});
    source->held = {};
    EXPECT_EQ(Tick(), V{Event("nil", 0)});
    source->held = {65};
    EXPECT_EQ(Tick(), V{Event("nil", 0, "{65=>3}")});
    EXPECT_EQ(Tick(), V{Event("nil", 0, "{65=>1}")});
    // Tapped and released between two ticks: went down once. Keys come in ascending order.
    source->Tap(66);
    EXPECT_EQ(Tick(), V{Event("nil", 0, "{65=>1, 66=>2}")});
    EXPECT_EQ(Tick(), V{Event("nil", 0, "{65=>1}")});
    // Unwatched keys are no longer reported; a code in both lists ends unwatched.
    source->held = {65, 67};
    EXPECT_EQ(Tick(H({{"watch", A({67})}, {"unwatch", A({65, 67})}})), V{Event("nil", 0)});
    source->Tap(70);
    EXPECT_EQ(Tick(), V{});  // never watched
}

TEST_F(InputModelTest, RefusedRequestsChangeNothing) {
    Settle();
    struct Case {
        RubyRef request;
        const char* message;
    };
    // The first three pair a good screen with a bad code: the request is refused as a whole, or
    // the size checked below would be 800 by 600.
    const Case cases[] = {
        {H({{"screen", A({800, 600})}, {"watch", A({0})}}), "There is no key code 0."},
        {H({{"screen", A({800, 600})}, {"watch", A({65, 255})}}), "There is no key code 255."},
        {H({{"screen", A({800, 600})}, {"unwatch", A({-3})}}), "There is no key code -3."},
        {H({{"screen", A({640})}}), "The screen cannot be [640]."},
        {H({{"screen", A({0, 480})}}), "The screen cannot be [0, 480]."},
        {H({{"screen", A({640, "480"})}}), "The screen cannot be [640, \"480\"]."},
        {H({{"screen", A({BigInteger::FromUnsigned(1ull << 40), 480})}}),
         "The screen cannot be [1099511627776, 480]."},
        {H({{"screen", "640x480"}}), "Expected an Array, found a String."},
        {H({{"watch", 65}}), "Expected an Array, found an Integer."},
        {H({{"watch", A({"A"})}}), "Expected an Integer, found a String."},
        {A({}), "Expected a Hash, found an Array."},
    };
    for (const Case& c : cases) {
        try {
            model->Tick(c.request);
            ADD_FAILURE() << "no refusal for " << c.request;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_TRUE(dynamic_cast<const BridgeRequestException*>(&e) ||
                        dynamic_cast<const RubyValueException*>(&e));
        }
        EXPECT_EQ(model->ScreenSize(), std::pair(640, 480));
    }
    // 65 stood next to the refused 255. That holding it posts no event shows it was not watched
    // after all. A nil screen counts as no screen given.
    source->held = {65};
    EXPECT_EQ(Tick(H({{"screen", RubyNil::Value()}})), std::vector<std::string>{});
    EXPECT_EQ(model->ScreenSize(), std::pair(640, 480));
}

TEST_F(InputModelTest, WatchOfModelsRefusesCodesOutOfRangeAndCountsHeldKeysAsNotGoingDown) {
    EXPECT_THROW(model->Watch(0), std::out_of_range);
    EXPECT_THROW(model->Watch(255), std::out_of_range);
    Settle();
    source->held = {9};
    // True when the key is newly watched, false when it already was. The key is held at this
    // moment, so it does not count as having gone down.
    EXPECT_TRUE(model->Watch(9));
    EXPECT_FALSE(model->Watch(9));
    Tick();
    EXPECT_FALSE(model->WentDown(9));
    EXPECT_TRUE(model->KeyDown(9));
    source->held = {};
    Tick();
    source->Tap(9);
    Tick();
    EXPECT_TRUE(model->WentDown(9));
    Tick();
    EXPECT_FALSE(model->WentDown(9));
    // The cancel keys of the assignment are watched by the model itself.
    source->Tap(27);
    Tick();
    EXPECT_TRUE(model->WentDown(27));
}

TEST_F(InputModelTest, InTheBackgroundTheEventIsSentOnceAndTheKeysAreReadAgainOnReturn) {
    using V = std::vector<std::string>;
    Settle();
    source->At(5, 5);
    source->held = {1, 65};
    Tick(H({{"watch", A({65})}}));
    Tick();
    source->front = false;
    // Notches and a press that come in while the game is in the background must not turn up in the
    // event or in Notches().
    source->wheel = 3;
    source->Tap(66);
    EXPECT_EQ(Tick(), V{Away});
    EXPECT_FALSE(model->Front());
    EXPECT_EQ(model->Pointer(), std::nullopt);
    EXPECT_FALSE(model->LeftDown());
    EXPECT_FALSE(model->KeyDown(65));
    EXPECT_EQ(model->Notches(), 0);
    EXPECT_EQ(Tick(), V{});
    EXPECT_EQ(source->assign_reads, 1);

    // Back in front with settings changed meanwhile: read again, logged and told.
    std::vector<uint8_t> bytes(ButtonAssignment::DefaultBytes().begin(),
                               ButtonAssignment::DefaultBytes().end());
    // Byte 20 belongs to key A, code 65, and 13 gives it to C, so 65 joins the codes of C and X is
    // left with none.
    bytes[20] = 13;
    source->assign = bytes;
    source->front = true;
    source->held = {};
    const V back = Tick();
    EXPECT_EQ(source->assign_reads, 2);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_NE(back[0].find("\"C\"=>[32, 13, 90, 65], \"X\"=>[]"), std::string::npos) << back[0];
    EXPECT_EQ(log->lines.back(),
              "input: the keys of F1 are A: 16, B: 27 96 45 88, C: 32 13 90 65, X: none, Y: 83, "
              "Z: 68, L: 81 33, R: 87 34");
    EXPECT_EQ(model->Assignment().KeysOf("C"), (std::vector<int32_t>{32, 13, 90, 65}));

    // Away and back with the same settings: read, but nothing logged or told.
    const std::size_t lines = log->lines.size();
    // The address is kept to show that equal settings leave the assignment object in place rather
    // than replace it.
    const ButtonAssignment* same = &model->Assignment();
    source->front = false;
    Tick();
    source->front = true;
    EXPECT_EQ(Tick(), V{Event("[5, 5]", 0)});
    EXPECT_EQ(source->assign_reads, 3);
    EXPECT_EQ(log->lines.size(), lines);
    EXPECT_EQ(&model->Assignment(), same);
}

TEST_F(InputModelTest, SettingsOfTheWrongSizeAreLoggedWithTheirSize) {
    source->assign = std::vector<uint8_t>(26, 13);
    Tick();
    EXPECT_EQ(log->lines,
              std::vector<std::string>{"input: its key settings of F1 hold 26 bytes, not 25, so the "
                                       "game's own keys stand: A: 16, B: 27 96 45 88, C: 32 13 90, X: 65, "
                                       "Y: 83, Z: 68, L: 81 33, R: 87 34"});
}

TEST_F(InputModelTest, SwappedButtonsAreReadEverySixtyTicks) {
    Settle();
    source->At(1, 1);
    source->swapped = true;
    // 2 is the right button as the device numbers it; it becomes the left one only when the swap
    // is read.
    source->held = {2};
    Tick();  // tick 3: the setting of tick 1 stands
    EXPECT_FALSE(model->LeftDown());
    for (int t = 4; t <= 60; ++t) {
        Tick();
    }
    // Settle took ticks 1 and 2, so the loop ends with tick 60, and the one reading was at tick 1.
    EXPECT_EQ(source->swap_reads, 1);
    // The same held key changes sides: left went down and is held, right went up.
    EXPECT_EQ(Tick(), std::vector<std::string>{Event("[1, 1]", 1 | 4 | 32)});  // tick 61 reads it again
    EXPECT_EQ(source->swap_reads, 2);
    EXPECT_TRUE(model->LeftDown());
}

TEST_F(InputModelTest, WheelNotchesAreOneOffAndDroppedInTheBackground) {
    using V = std::vector<std::string>;
    Settle();
    source->wheel = -2;
    EXPECT_EQ(Tick(), V{Event("nil", 0, "{}", false, false, -2)});
    EXPECT_EQ(model->Notches(), -2);
    EXPECT_EQ(Tick(), V{Event("nil", 0)});  // after a one-off the steady state is sent again
    source->front = false;
    // Taken and thrown away in the background; left in the source, the 4 notches would show on
    // return.
    source->wheel = 4;
    Tick();
    source->front = true;
    Tick();
    EXPECT_EQ(model->Notches(), 0);
}

TEST_F(InputModelTest, PadOrKeyboardFollowsTheLatestInput) {
    Settle();
    const int32_t confirm = 1 << static_cast<int>(UiButton::Confirm);
    const int32_t up = 1 << static_cast<int>(UiButton::Up);
    struct Step {
        const char* what;
        std::set<int32_t> held;
        int32_t tap;
        int32_t buttons;
        int32_t extra;
        bool pad;
    };
    // A button counts as the pad's unless one of its keys is held or was tapped: Enter, 13, gives
    // Confirm and Shift, 16, gives A. A tick without input keeps the last answer, and a mouse
    // click turns it to false.
    const Step steps[] = {
        {"confirm from the pad", {}, 0, confirm, 0, true},
        {"nothing keeps it", {}, 0, 0, 0, true},
        {"confirm with Enter held", {13}, 0, confirm, 0, false},
        {"up from the pad", {}, 0, up, 0, true},
        {"up with numpad 8 tapped", {}, 104, up, 0, false},
        {"extra A from the pad", {}, 0, 0, 1 << static_cast<int>(UiExtraButton::A), true},
        {"extra A with Shift", {16}, 0, 0, 1 << static_cast<int>(UiExtraButton::A), false},
        {"pad confirm again", {}, 0, confirm, 0, true},
        {"a click", {1}, 0, 0, 0, false},
    };
    for (const Step& s : steps) {
        source->held = s.held;
        if (s.tap != 0) {
            source->Tap(s.tap);
        }
        Tick(H({}), s.buttons, s.extra);
        EXPECT_EQ(model->PadLast(), s.pad) << s.what;
    }
}

TEST_F(InputModelTest, KeyboardOriginOfButtons) {
    Settle();
    source->held = {13};
    Tick();
    EXPECT_TRUE(model->FromKeyboard(UiButton::Confirm));
    EXPECT_FALSE(model->FromKeyboard(UiButton::Cancel));
    // Cancel is pressed and none of its keys is held, so it came from the pad; in the next check
    // Confirm is pressed too, but Enter is held.
    EXPECT_TRUE(model->PadPressed(UiButtons{1 << static_cast<int>(UiButton::Cancel)}, UiButton::Cancel));
    EXPECT_FALSE(model->PadPressed(UiButtons{1 << static_cast<int>(UiButton::Confirm)}, UiButton::Confirm));
    // From here on no Tick runs between setting the keys and asking: the origin is read from the
    // source at the call.
    source->held = {33};  // Page Up always gives L
    EXPECT_TRUE(model->FromKeyboard(UiButton::L));
    source->held = {68};
    EXPECT_TRUE(model->FromKeyboard(UiExtraButton::Z));
    EXPECT_FALSE(model->FromKeyboard(UiExtraButton::Y));

    // The numpad 8 key types its digit and gives Up; the arrow key gives Up only.
    source->held = {104};
    EXPECT_TRUE(model->NumpadTyped(UiButton::Up));
    EXPECT_TRUE(model->FromKeyboard(UiButton::Up));
    source->held = {38};
    EXPECT_FALSE(model->NumpadTyped(UiButton::Up));
    EXPECT_TRUE(model->FromKeyboard(UiButton::Up));
    EXPECT_FALSE(model->NumpadTyped(UiButton::Confirm));
}

TEST(InputModel, HostAndSourceMustBeGiven) {
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    BridgeContext context{1, log, 1024};
    std::shared_ptr<UiHost> host_ptr = UiHost::Make(&context);
    UiHost& host = *host_ptr;
    EXPECT_THROW(InputModel(nullptr, std::make_shared<FakeSource>()), std::invalid_argument);
    EXPECT_THROW(InputModel(&host, nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace qw
