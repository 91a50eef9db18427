/*
 * Drives the layout model from outside: requests go in as Marshal bytes through the bridge
 * context, and pointer frames go in through the ui host's tick. The fixture holds one context,
 * host, input model and layout model, so a place stored by one call is seen by the calls and
 * frames after it. Box registers a box, Frame plays one frame and returns the "ui.layout" events
 * it raised, and the tests compare these as text. A press, a drag and a release span several
 * frames, so the order of the Frame calls and the keys held in the previous one decide what a
 * frame means.
 */
#include "ui/layout/LayoutModel.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/IBridgeLog.h"
#include "bridge/marshal/RubyMarshal.h"
#include "bridge/marshal/RubyValue.h"
#include "input/InputModel.h"
#include "input/ScriptInput.h"
#include "ui/UiHost.h"

namespace qw {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kAlt = LayoutModel::AltKey;
// The button that drags is sent among the held keys, next to kAlt; the tick's own "buttons" entry
// stays 0 in these tests.
constexpr int32_t kLeft = 1;
const RubyRef Nil = RubyNil::Value();

RubyRef A(std::initializer_list<RubyRef> items) {
    return RubyArray::Of(items);
}

RubyRef H(std::initializer_list<std::pair<const char*, RubyRef>> pairs) {
    auto hash = RubyHash::Make();
    for (const auto& [key, value] : pairs) {
        hash->Set(key, value);
    }
    return hash;
}

// The log lines the tests check travel in the events' "log" entry, not through this interface, so
// it can drop what it is given.
class QuietLog : public IBridgeLog {
public:
    void Write(const std::string&) override {}
};

// A context with the ui host, the input model over the scripts' device report and the layout
// model, as the registration routine builds them; called with Marshal bytes as the scripts call.
class LayoutModelTest : public ::testing::Test {
protected:
    // Sends the request through a full Marshal round trip, so a value that does not survive
    // writing and reading fails here too. The reply lands in the shared buffer and n is its
    // length; the next Call or Frame writes over it.
    RubyRef Call(std::string_view topic, const RubyRef& request) {
        const std::vector<uint8_t> bytes = RubyMarshal::Write(request);
        const std::span<const uint8_t> name(reinterpret_cast<const uint8_t*>(topic.data()), topic.size());
        const int32_t n = context.Call(name, bytes, buffer);
        EXPECT_GT(n, 0);
        return RubyMarshal::Read(std::span<const uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
    }
    // For requests that must succeed: checks "ok" in the envelope and unwraps "value". The
    // envelope is printed on failure, as it carries the error text.
    RubyRef Value(std::string_view topic, const RubyRef& request) {
        const RubyRef envelope = Call(topic, request);
        EXPECT_TRUE(envelope->AsHash()["ok"]->AsBool()) << envelope;
        return envelope->AsHash()["value"].Kept();
    }
    // The counterpart of Value for requests that must fail; it returns only the error's code, such
    // as "internal" or "bad_request".
    std::string Refusal(std::string_view topic, const RubyRef& request) {
        const RubyRef envelope = Call(topic, request);
        EXPECT_FALSE(envelope->AsHash()["ok"]->AsBool()) << envelope;
        return envelope->AsHash()["error"]->AsText();
    }
    // A maximum of 0 means no limit, and the Nil registers the box without a stored place. The
    // name "the log" is what the log lines of a finished drag show, as in "moved the log to 0,90".
    void Box(const std::string& id, int32_t min_w, int32_t min_h, int32_t max_w, int32_t max_h,
             const char* resize = "both", bool movable = true, bool stores = true) {
        Value("ui.layout.register",
              A({id, "the " + id, min_w, min_h, max_w, max_h, resize, movable, Nil, 640, 480, stores}));
    }
    // One frame: the device (pointer and held keys), the offers, then the drain that numbers the
    // frame. Answers the "ui.layout" events, each in its text form.
    std::vector<std::string> Frame(int32_t x, int32_t y, std::initializer_list<RubyRef> keys, RubyRef offers) {
        // The mouse entry carries the window's size after the pointer, which is how the model can
        // tell that a pointer at -500 is outside.
        const RubyRef device = H({{"mouse", A({x, y, 640, 480})}, {"keys", RubyArray::Of(keys)}});
        host->Tick(H({{"buttons", 0}, {"extra_buttons", 0}, {"input", H({{"device", device}})}, {"layout", offers}}));
        std::vector<std::string> events;
        // The events are taken before the drain, while they are still queued as values whose text
        // can be compared. Events of other topics are dropped here.
        for (const BridgeEvent& e : context.Events().TakeAll()) {
            if (e.Topic == "ui.layout") {
                events.push_back(e.Payload->ToString());
            }
        }
        context.Drain(++frame, buffer);
        return events;
    }
    // Uses the fixture's offers, so a test that assigns them changes what its later frames offer.
    // In the longer form the parameter hides that member.
    std::vector<std::string> Frame(int32_t x, int32_t y, std::initializer_list<RubyRef> keys) {
        return Frame(x, y, keys, offers);
    }

    // Members are built in this order and each initializer uses the ones above it: the host needs
    // the context, the layout model needs the host and the input model. Destruction runs the other
    // way round, so the context goes last. Moving a declaration up would read a member that is not
    // built yet.
    BridgeContext context{1, std::make_shared<QuietLog>(), 1024};
    std::shared_ptr<UiHost> host = UiHost::Make(&context);
    std::shared_ptr<InputModel> input = [this] {
        auto model = std::make_shared<InputModel>(host.get(), std::make_shared<ScriptInput>());
        host->Add(model);
        return model;
    }();
    std::shared_ptr<LayoutModel> layout = [this] {
        auto model = LayoutModel::Make(host.get(), input);
        host->Add(model);
        return model;
    }();
    std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 16);
    int64_t frame = 0;
    // Each offer is an id, a rectangle and a depth. The two boxes overlap from 250,150 to 300,200,
    // where the depth decides which one is hot.
    RubyRef offers = A({A({"log", 100, 100, 200, 100, 0}), A({"map", 250, 150, 100, 100, 1})});
};

using Events = std::vector<std::string>;

TEST_F(LayoutModelTest, RegisterKeepsTheStoredTextInEitherForm) {
    // The older text has four numbers and no zone, so the answer returns it rewritten for the
    // 640x480 screen. The five-field text below needs no rewriting and answers nil in that
    // position.
    const RubyRef older =
        Value("ui.layout.register", A({"log", "log", 0, 0, 0, 0, "both", true, "10,20,300,200", 640, 480}));
    EXPECT_EQ(older, A({true, "top_left,10,20,300,200"}));
    EXPECT_EQ(Value("ui.layout.register", A({"log", "log", 0, 0, 0, 0, "both", true, "center,0,0,300,200"})),
              A({true, Nil}));
    // Zone names are case sensitive. A text that cannot be read is answered like a missing one,
    // with false, and is not refused.
    EXPECT_EQ(Value("ui.layout.register", A({"log", "log", 0, 0, 0, 0, "both", true, "Center,0,0,300,200"})),
              A({false, Nil}));
    EXPECT_EQ(Value("ui.layout.register", A({"log", "log", 0, 0, 0, 0, "both", true, Nil})),
              A({false, Nil}));
}

TEST_F(LayoutModelTest, RectPlacesTheStoredPlaceWithinTheLimitsAndTheScreen) {
    // The position comes from the stored size, before the limits cut it: (800 - 300) / 2 = 250 and
    // (600 - 200) / 2 = 200. Cutting the width to 250 first would give x = 275.
    Box("log", 100, 50, 250, 0, "width");
    // The stored width 300 is cut to the maximum; the height does not resize and is the default's.
    EXPECT_EQ(Value("ui.layout.rect", A({"log", 5, 6, 120, 70, 800, 600, "center,0,0,300,200"})),
              A({250, 200, 250, 70, true, Nil}));
    // false keeps the stored place; nil forgets it.
    EXPECT_EQ(Value("ui.layout.rect", A({"log", 5, 6, 120, 70, 800, 600, false})),
              A({250, 200, 250, 70, true, Nil}));
    EXPECT_EQ(Value("ui.layout.rect", A({"log", 5, 6, 120, 70, 800, 600, Nil})),
              A({5, 6, 120, 70, false, Nil}));
    // An unknown id places with the default box; one without a default rectangle at zero.
    EXPECT_EQ(Value("ui.layout.rect", A({"other", -9, 700, 2000, 30, 640, 480, "bottom,0,0,10,10"})),
              A({315, 470, 10, 10, true, Nil}));
    // Reset answers the default box fitted to the screen of the last rect call: the width 2000 is
    // cut to 640, x rises from -9 to 0, and y falls from 700 to 480 - 30 = 450.
    EXPECT_EQ(Value("ui.layout.reset", A({"other"})), A({0, 450, 640, 30}));
    EXPECT_EQ(Value("ui.layout.reset", A({"never"})), A({0, 0, 0, 0}));
}

TEST_F(LayoutModelTest, ABoxThatCannotMoveKeepsItsDefaultPosition) {
    // With "none" and not movable, neither the stored size nor the stored position is used, yet
    // the fifth item stays true because a stored place exists.
    Box("log", 0, 0, 0, 0, "none", false);
    EXPECT_EQ(Value("ui.layout.rect", A({"log", 5, 6, 120, 70, 640, 480, "center,0,0,300,200"})),
              A({5, 6, 120, 70, true, Nil}));
}

TEST_F(LayoutModelTest, ShortRequestsAreInternalAndRegisterKeepsTheBoxRecordedBeforeTheStoredText) {
    // Too few items give "internal", while an item of the wrong type in the stored text's position
    // gives "bad_request".
    EXPECT_EQ(Refusal("ui.layout.register", A({"log", "log", 400, 0, 0, 0, "both", true})), "internal");
    EXPECT_EQ(Refusal("ui.layout.rect", A({"log", 0, 0, 10, 10, 640, 480})), "internal");
    EXPECT_EQ(Refusal("ui.layout.reset", A({})), "internal");
    EXPECT_EQ(Refusal("ui.layout.register", A({"log", "log", 400, 0, 0, 0, "both", true, 5})), "bad_request");
    EXPECT_EQ(Refusal("ui.layout.rect", A({"log", 0, 0, 10, 10, 640, 480, true})), "bad_request");
    // The box of the refused registers is in place, with its minimum width.
    EXPECT_EQ(Value("ui.layout.reset", A({"log"})), A({0, 0, 400, 0}));
}

TEST_F(LayoutModelTest, AnAltDragMovesTheBoxAndStoresItsPlace) {
    Box("log", 0, 0, 0, 0);
    EXPECT_EQ(Frame(150, 150, {kAlt}), Events{R"({"overlay"=>["log", "map"], "hot"=>"log"})"});
    EXPECT_EQ(Frame(150, 150, {kAlt, kLeft}), Events{R"({"dragging"=>true})"});
    // The box moves by the pointer's distance from the press, not to the pointer: 150,150 to
    // 170,140 is +20,-10, so 100,100 becomes 120,90. Below, x would be 100 - 130 = -30 and stops
    // at 0.
    EXPECT_EQ(Frame(170, 140, {kAlt, kLeft}), Events{R"({"rects"=>{"log"=>[120, 90, 200, 100]}})"});
    EXPECT_EQ(Frame(170, 140, {kAlt, kLeft}), Events{});
    // The button keeps the drag after Alt is let go; the move stays on the screen.
    EXPECT_EQ(Frame(20, 140, {kLeft}), Events{R"({"rects"=>{"log"=>[0, 90, 200, 100]}})"});
    // A pointer outside the window leaves the box where it is.
    EXPECT_EQ(Frame(-500, 140, {kLeft}), Events{});
    // The dragged rectangle is already answered while the button is down, before any "store" entry
    // is raised.
    EXPECT_EQ(layout->Arranged("log", 640, 480), (LayoutRect{0, 90, 200, 100}));
    // The release raises one event for everything. The overlay ends only now, although Alt was let
    // go frames ago, because the drag kept it up.
    EXPECT_EQ(Frame(20, 140, {}),
              Events{R"({"dragging"=>false, "store"=>{"log"=>"top_left,0,90,200,100"}, )"
                     R"("rects"=>{"log"=>[0, 90, 200, 100]}, "log"=>["moved the log to 0,90 at 200x100"], )"
                     R"("overlay"=>nil, "hot"=>nil})"});
    EXPECT_EQ(layout->Arranged("log", 800, 600), (LayoutRect{0, 90, 200, 100}));
    EXPECT_EQ(Frame(20, 140, {}), Events{});
}

TEST_F(LayoutModelTest, EdgesResizeWithinTheLimitsAndTheScreen) {
    // The maximum height of 0 leaves the height to the screen's limit alone.
    Box("log", 150, 60, 260, 0);
    offers = A({A({"log", 100, 100, 200, 100, 0})});
    Frame(295, 195, {kAlt});
    EXPECT_EQ(Frame(295, 195, {kAlt, kLeft}), Events{R"({"dragging"=>true})"});  // bottom right corner
    // The pointer moved +100,+30 from the press: the width 300 is cut to the maximum 260 and the
    // height grows to 130.
    EXPECT_EQ(Frame(395, 225, {kAlt, kLeft}),
              Events{R"({"rects"=>{"log"=>[100, 100, 260, 130]}})"});
    // Not below the minimum width, not past the screen's bottom.
    EXPECT_EQ(Frame(100, 479, {kAlt, kLeft}), Events{R"({"rects"=>{"log"=>[100, 100, 150, 380]}})"});
    // The stored offset is measured from the zone's own position: in "left" the box would stand at
    // y = (480 - 380) / 2 = 50, so y = 100 is stored as 50. The offer still has its old height and
    // the pointer is below it, which makes the hot box nil.
    EXPECT_EQ(Frame(100, 479, {kAlt}),
              Events{R"({"dragging"=>false, "store"=>{"log"=>"left,100,50,150,380"}, )"
                     R"("rects"=>{"log"=>[100, 100, 150, 380]}, "log"=>["resized the log to 100,100 at 150x380"], )"
                     R"("overlay"=>["log"], "hot"=>nil})"});
    // The top left corner moves its edges up to the screen's border, within the maximum width.
    offers = A({A({"log", 100, 100, 150, 380, 0})});
    Frame(101, 101, {kAlt, kLeft});
    // The right and bottom edges stay at 250 and 480. The pointer moved -101,-101, so both other
    // edges stop at 0, and the width 250 is still under the maximum 260.
    EXPECT_EQ(Frame(0, 0, {kAlt, kLeft}), Events{R"({"rects"=>{"log"=>[0, 0, 250, 480]}})"});
    // Dragged down, the top edge shrinks the box.
    EXPECT_EQ(Frame(639, 300, {kAlt, kLeft}), Events{R"({"rects"=>{"log"=>[100, 299, 150, 181]}})"});
}

TEST_F(LayoutModelTest, PressAndReleaseInPlaceStoresNothingAndASecondPressPutsTheBoxBack) {
    Box("log", 0, 0, 0, 0, "none", false);
    // Sets the default rectangle that the second press returns to, and the stored place that it
    // drops.
    Value("ui.layout.rect", A({"log", 10, 10, 200, 100, 640, 480, "center,1,1,200,100"}));
    Frame(150, 150, {kAlt});
    // Not movable and no edge to resize: the press is only remembered.
    EXPECT_EQ(Frame(150, 150, {kAlt, kLeft}), Events{});
    EXPECT_EQ(Frame(150, 150, {kAlt}), Events{});
    // The second press is 4,5 pixels from the first and two frames later, which counts as a double
    // click. The store entry is nil, so whoever keeps the text forgets it too.
    EXPECT_EQ(Frame(154, 145, {kAlt, kLeft}),
              Events{R"({"store"=>{"log"=>nil}, "rects"=>{"log"=>[10, 10, 200, 100]}, )"
                     R"x("log"=>["put the log back (a double click with Alt)"]})x"});
    EXPECT_EQ(layout->Arranged("log", 640, 480), std::nullopt);
}

TEST_F(LayoutModelTest, ASecondPressTooLateOrTooFarStartsAnotherDrag) {
    Box("log", 0, 0, 0, 0);
    Frame(150, 150, {kAlt});
    Frame(150, 150, {kAlt, kLeft});
    // A drag that never moved the box ends without a "store", "rects" or "log" entry.
    EXPECT_EQ(Frame(150, 150, {kAlt}), Events{R"({"dragging"=>false})"});
    // Seven pixels from the first press is too far, so this press starts a drag and becomes the
    // one the next press is compared with.
    EXPECT_EQ(Frame(157, 150, {kAlt, kLeft}), Events{R"({"dragging"=>true})"});
    Frame(157, 150, {kAlt});
    // With the release above, these frames put the next press 26 frames after the last one, at the
    // same point, so only the time can rule out a double click.
    for (int i = 0; i < 24; ++i) {
        Frame(157, 150, {kAlt});
    }
    EXPECT_EQ(Frame(157, 150, {kAlt, kLeft}), Events{R"({"dragging"=>true})"});
}

TEST_F(LayoutModelTest, ABoxThatDoesNotStoreMovesButIsNeverNamedUnderStore) {
    Box("log", 0, 0, 0, 0, "both", true, false);
    Frame(150, 150, {kAlt});
    Frame(150, 150, {kAlt, kLeft});
    Frame(160, 150, {kAlt, kLeft});
    EXPECT_EQ(Frame(160, 150, {kAlt}),
              Events{R"({"dragging"=>false, "rects"=>{"log"=>[110, 100, 200, 100]}, )"
                     R"("log"=>["moved the log to 110,100 at 200x100"]})"});
    // A finished move forgets the press; a press in place and a second one put the box back.
    EXPECT_EQ(Frame(160, 150, {kAlt, kLeft}), Events{R"({"dragging"=>true})"});
    EXPECT_EQ(Frame(160, 150, {kAlt}), Events{R"({"dragging"=>false})"});
    // The box goes back to a zero rectangle because no rect call gave it a default. There is no
    // "store" entry even here, and no "dragging" one, since this press starts no drag.
    EXPECT_EQ(Frame(160, 150, {kAlt, kLeft}),
              Events{R"x({"rects"=>{"log"=>[0, 0, 0, 0]}, "log"=>["put the log back (a double click with Alt)"]})x"});
}

TEST_F(LayoutModelTest, TheOverlayIsReportedWhenItsIdsOrTheHotBoxChange) {
    Box("map", 0, 0, 0, 0);
    EXPECT_EQ(Frame(10, 10, {}), Events{});
    EXPECT_EQ(Frame(10, 10, {kAlt}), Events{R"({"overlay"=>["log", "map"], "hot"=>nil})"});
    // The map is in front where both are.
    EXPECT_EQ(Frame(260, 160, {kAlt}), Events{R"({"overlay"=>["log", "map"], "hot"=>"map"})"});
    // The ids are compared without regard to their order, so swapping the offers raises nothing.
    // The map stays hot by its depth, though it now comes first. A reported list keeps the order
    // of the offers, as "mat", "log" shows below.
    EXPECT_EQ(Frame(261, 161, {kAlt}, A({A({"map", 250, 150, 100, 100, 1}), A({"log", 100, 100, 200, 100, 0})})),
              Events{});
    // Other ids, as many as before.
    EXPECT_EQ(Frame(261, 161, {kAlt}, A({A({"mat", 250, 150, 100, 100, 1}), A({"log", 100, 100, 200, 100, 0})})),
              Events{R"({"overlay"=>["mat", "log"], "hot"=>"mat"})"});
    // An offer that is not registered is hot, but a press on it starts nothing.
    EXPECT_EQ(Frame(150, 120, {kAlt}), Events{R"({"overlay"=>["log", "map"], "hot"=>"log"})"});
    EXPECT_EQ(Frame(150, 120, {kAlt, kLeft}), Events{});
    EXPECT_EQ(Frame(150, 120, {}), Events{R"({"overlay"=>nil, "hot"=>nil})"});
    EXPECT_EQ(Frame(150, 120, {}), Events{});
}

TEST_F(LayoutModelTest, ResetEndsADragWithoutAnEvent) {
    Box("log", 0, 0, 0, 0);
    Frame(150, 150, {kAlt});
    Frame(150, 150, {kAlt, kLeft});
    Frame(180, 150, {kAlt, kLeft});
    EXPECT_EQ(Value("ui.layout.reset", A({"log"})), A({0, 0, 0, 0}));
    EXPECT_FALSE(layout->Dragging());
    // The button is still held, but a drag starts only on a new press, so moving on does nothing
    // and the later release has no drag to end.
    EXPECT_EQ(Frame(200, 150, {kAlt, kLeft}), Events{});
    EXPECT_EQ(Frame(200, 150, {kAlt}), Events{});
}

TEST_F(LayoutModelTest, BesidePlacesNeedTheirAnchor) {
    Box("tip", 0, 0, 0, 0);
    Value("ui.layout.rect", A({"tip", 1, 2, 30, 40, 640, 480, "beside,5,-5,30,40"}));
    // Without the anchor the stored place cannot be resolved, so Arranged has nothing to give
    // while Place falls back to the default rectangle.
    EXPECT_EQ(layout->Arranged("tip", 640, 480), std::nullopt);
    EXPECT_EQ(layout->Place("tip"), (LayoutRect{1, 2, 30, 40}));
    layout->Anchor("tip", LayoutRect{100, 100, 10, 10});
    EXPECT_EQ(layout->Arranged("tip", 640, 480), (LayoutRect{105, 95, 30, 40}));
    EXPECT_EQ(layout->Place("tip"), (LayoutRect{105, 95, 30, 40}));
    // A drag of an anchored box stores its place beside the anchor.
    offers = A({A({"tip", 105, 95, 30, 40, 0})});
    // The press is 15 pixels from both side edges, so it grips the inside and moves the box. The
    // move of +10,+10 takes it to 115,105, which is 15,5 from the anchor's corner.
    Frame(120, 115, {kAlt});
    Frame(120, 115, {kAlt, kLeft});
    Frame(130, 125, {kAlt, kLeft});
    const Events done = Frame(130, 125, {kAlt});
    ASSERT_EQ(done.size(), 1u);
    EXPECT_NE(done[0].find(R"("store"=>{"tip"=>"beside,15,5,30,40"})"), std::string::npos) << done[0];
    layout->Anchor("tip", std::nullopt);
    EXPECT_EQ(layout->Arranged("tip", 640, 480), std::nullopt);
}

TEST_F(LayoutModelTest, ExtremeFiguresFromTheScriptsStayWithinThirtyTwoBits) {
    Value("ui.layout.register", A({"big", "big", kMax, kMax, kMax, kMax, "both", true, Nil, kMax, kMax}));
    EXPECT_EQ(Value("ui.layout.rect", A({"big", kMax, kMax, kMax, kMax, kMax, kMax, "bottom_right,2147483647,"
                                                                                    "2147483647,2147483647,"
                                                                                    "2147483647"})),
              A({0, 0, kMax, kMax, true, Nil}));
    // A box as large as the screen has its zone position at 0,0, so the whole 2147483647 stays in
    // the offset.
    EXPECT_EQ(Value("ui.layout.register",
                    A({"old", "old", 0, 0, 0, 0, "both", true, "2147483647,2147483647,2147483647,2147483647", kMax,
                       kMax})),
              A({true, "bottom_right,2147483647,2147483647,2147483647,2147483647"}));
    // The right edge, kMax - 10 + kMax, does not fit 32 bits. No events are compared; the frames
    // only take these figures through the hot box and press handling.
    const RubyRef far = A({A({"old", kMax - 10, kMax - 10, kMax, kMax, kMax})});
    Frame(639, 479, {kAlt}, far);
    Frame(639, 479, {kAlt, kLeft}, far);
    Frame(0, 0, {kAlt, kLeft}, far);
    Frame(0, 0, {}, far);
}

}  // namespace
}  // namespace qw
