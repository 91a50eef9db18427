#include "ui/edit/EditModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/IBridgeLog.h"
#include "bridge/marshal/RubyMarshal.h"
#include "input/InputModel.h"
#include "input/ScriptInput.h"
#include "ui/UiHost.h"
#include "ui/text/UiText.h"

namespace qw {
namespace {

class RecordingLog : public IBridgeLog {
public:
    void Write(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

// Typed text the test hands over, one take at a time.
class HandTyped : public ITypedText {
public:
    // Text left from before the switch is dropped, so a box opened next does not receive it.
    void SetActive(bool on) override {
        active = on;
        next.clear();
    }
    Typed Take() override {
        // The count is in bytes: the two characters of the Alt test arrive here with 4, while the
        // log line speaks of 2.
        Typed taken{next, static_cast<int32_t>(next.size())};
        next.clear();
        return taken;
    }
    bool active = false;
    std::string next;
};

RubyRef Array(std::initializer_list<RubyRef> items) {
    return RubyArray::Of(items);
}

RubyRef Hash(std::initializer_list<std::pair<std::string_view, RubyRef>> pairs) {
    auto hash = RubyHash::Make();
    for (const auto& [key, value] : pairs) {
        hash->Add(key, value);
    }
    return hash;
}

class EditModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        input = std::make_shared<InputModel>(host.get(), std::make_shared<ScriptInput>());
        // Every reading of the clock is 10 ms after the one before.
        edit = EditModel::Make(host.get(), text, typed, input, [this] {
            // Time passes only when the model asks for it, so a time-out depends on the number of
            // readings and not on the speed of the machine.
            now += std::chrono::milliseconds(10);
            return now;
        });
        host->Add(edit);
    }

    RubyRef Call(std::string_view topic, const RubyRef& request) {
        const std::vector<uint8_t> bytes = RubyMarshal::Write(request);
        std::vector<uint8_t> reply(1 << 16);
        const int32_t n =
            context.Call({reinterpret_cast<const uint8_t*>(topic.data()), topic.size()}, bytes, reply);
        // A call such as ui.edit.close sends nothing back, so there is nothing to decode and null
        // stands for no reply.
        if (n <= 0) {
            return nullptr;
        }
        return RubyMarshal::Read(std::span<const uint8_t>(reply.data(), static_cast<std::size_t>(n)));
    }
    // Drains to the frame and answers the "ui.edit" payloads drained.
    std::vector<RubyRef> Drain(int64_t frame) {
        std::vector<uint8_t> buffer(1 << 16);
        const int32_t n = context.Drain(frame, buffer);
        std::vector<RubyRef> events;
        if (n > 0) {
            const RubyRef all =
                RubyMarshal::Read(std::span<const uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
            for (const RubyRef& pair : all->AsArray()) {
                // An event is a [topic, payload] pair; other topics are skipped.
                if (pair->AsArray()[0]->AsText() == "ui.edit") {
                    events.push_back(pair->AsArray()[1]);
                }
            }
        }
        return events;
    }
    int32_t Open(const RubyRef& request) {
        const RubyRef answer = Call("ui.edit.open", request);
        EXPECT_EQ(answer->AsHash()["ok"], RubyRef(true)) << answer;
        return answer->AsHash()["value"]->AsInt();
    }
    // Calls the model itself and not the host. The input Array starts with the box id and the
    // editing keys and ends with the Alt flag.
    void Tick(int32_t id, int32_t keys = 0, bool alt = false) {
        edit->Tick(Array({id, keys, 1, 0, alt ? 1 : 0}));
    }

    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    BridgeContext context{1, log, 1024};
    std::shared_ptr<UiHost> host = UiHost::Make(&context);
    std::shared_ptr<UiText> text = UiText::Make(host.get());
    std::shared_ptr<HandTyped> typed = std::make_shared<HandTyped>();
    std::shared_ptr<InputModel> input;
    std::shared_ptr<EditModel> edit;
    std::chrono::microseconds now{0};
};

TEST_F(EditModelTest, OneCallMatchesForAtMostItsTimeOutInAll) {
    const int32_t id = Open(Hash({{"allowed", Array({"[a-z]", false})}, {"text", ""}}));
    // Each match takes 10 ms on this clock: the sixth goes past 50 ms and fails the call.
    const RubyRef failed = Call("ui.edit.type", Hash({{"id", id}, {"text", "abcdefgh"}}));
    EXPECT_EQ(failed->AsHash()["error"], RubyRef("internal")) << failed;
    EXPECT_EQ(edit->Editor()->Text(), "abcde");
    // The next call has its own 50 ms.
    const RubyRef answer = Call("ui.edit.type", Hash({{"id", id}, {"text", "xy"}}));
    EXPECT_EQ(answer->AsHash()["value"]->AsHash()["text"], RubyRef("abcdexy")) << answer;

    // A tick too: what was typed before the failing character stays.
    typed->next = "pqrstuvw";
    // Eight characters need eight matches and five get through, so pqrst goes in behind abcdexy
    // before the exception leaves the tick.
    EXPECT_THROW(Tick(id), PatternTimeoutException);
    EXPECT_EQ(edit->Editor()->Text(), "abcdexypqrst");
    // The proof of an open is one call as well.
    const RubyRef refused = Call("ui.edit.open", Hash({{"allowed", Array({"[a-z]", false})},
                                                       {"allowed_check", Array({"abcdefg", Array({})})},
                                                       {"text", ""}}));
    EXPECT_EQ(refused->AsHash()["error"], RubyRef("bad_request")) << refused;  // 'a' differs first
    // This proof lists a result for all seven characters, so nothing differs early and seven
    // matches would take 70 ms.
    const RubyRef slow = Call(
        "ui.edit.open", Hash({{"allowed", Array({"[a-z]", false})},
                              {"allowed_check",
                               Array({"abcdefg", RubyArray::Of({true, true, true, true, true, true, true})})},
                              {"text", ""}}));
    EXPECT_EQ(slow->AsHash()["error"], RubyRef("internal")) << slow;
    EXPECT_EQ(edit->Editor()->Text(), "abcdexypqrst");  // the open box stays
}

TEST_F(EditModelTest, AKeyTheTreeUsedTakesItsCharacterOutForThreeFrames) {
    const int32_t id = Open(Hash({{"text", ""}}));
    Drain(10);
    // Draining moves the frame on, and the age of a used key is measured in frames: used at 10 and
    // typed at 12, it still counts. Key code 65 takes out a lower-case a.
    edit->Drop(65);
    Drain(12);
    typed->next = "bab a";
    Tick(id);
    EXPECT_EQ(edit->Editor()->Text(), "bb a");  // only the first a

    edit->Drop(101);  // numpad 5
    Drain(13);
    typed->next = "x";
    Tick(id);  // no 5 yet: kept for a later tick
    Drain(15);
    // Frame 15 is three after the drop at 12, which still counts. One 5 goes and the other stays.
    typed->next = "55";
    Tick(id);
    EXPECT_EQ(edit->Editor()->Text(), "bb ax5");

    edit->Drop(32);
    Drain(20);
    typed->next = " ";
    Tick(id);  // four frames later: nothing removed
    EXPECT_EQ(edit->Editor()->Text(), "bb ax5 ");
    edit->Drop(32);
    // Both drops fall in the same frame as the tick, so age can't be what saves the space; the
    // second drop replaced the first.
    edit->Drop(13);  // a key without a character forgets the one before
    typed->next = " ";
    Tick(id);
    EXPECT_EQ(edit->Editor()->Text(), "bb ax5  ");
}

TEST_F(EditModelTest, AltCodesDropTypedTextAndLogTheCount) {
    const int32_t id = Open(Hash({{"text", ""}, {"alt_codes", 3}}));
    typed->next = "\xC3\xA9\xC3\xA9";
    // With alt_codes 3 the dropping lasts three ticks, the one with Alt and the two after it. So a
    // and b are lost as well, and c in the fourth tick stays.
    Tick(id, 0, true);
    typed->next = "a";
    Tick(id);
    typed->next = "b";
    Tick(id);
    typed->next = "c";
    Tick(id);
    EXPECT_EQ(edit->Editor()->Text(), "c");
    EXPECT_EQ(log->lines, (std::vector<std::string>{"ui: dropped 2 characters typed with Alt",
                                                    "ui: dropped 1 characters typed with Alt",
                                                    "ui: dropped 1 characters typed with Alt"}));
}

TEST_F(EditModelTest, NeedsItsPeersAndHasNoEditorWithoutABox) {
    EXPECT_THROW(EditModel::Make(nullptr, text, typed, input), std::invalid_argument);
    EXPECT_THROW(EditModel::Make(host.get(), text, nullptr, input), std::invalid_argument);
    EXPECT_EQ(edit->Editor(), nullptr);
    const int32_t id = Open(Hash({{"text", "x"}}));
    EXPECT_TRUE(typed->active);
    ASSERT_NE(edit->Editor(), nullptr);
    EXPECT_EQ(Call("ui.edit.close", id), nullptr);
    EXPECT_FALSE(typed->active);
    EXPECT_EQ(edit->Editor(), nullptr);
}

}  // namespace
}  // namespace qw
