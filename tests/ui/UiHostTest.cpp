/*
 * Drives a UiHost with request Hashes and checks how it stores button sets and ticks its models.
 * The host sets the buttons first and then ticks the named models in the Hash's order; a
 * NotingModel adds a line to the fixture's shared ticks list, which the tests compare. Buttons
 * carry over from one request to the next, so several tests depend on the order of their calls.
 */
#include "ui/UiHost.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/BridgeRequestException.h"
#include "bridge/marshal/RubyValue.h"
#include "support/RecordingLog.h"

namespace qw {
namespace {

using test::RecordingLog;

// A model that notes each tick with the buttons it saw and its input.
class NotingModel : public IUiModel {
public:
    // The host owns its models through shared pointers while a model holds plain references back,
    // so no ownership cycle forms, but host and ticks must live as long as models are ticked.
    NotingModel(std::string name, UiHost& host, std::vector<std::string>& ticks, bool fails = false)
        : name_(std::move(name)), host_(host), ticks_(ticks), fails_(fails) {}
    std::string_view Name() const override { return name_; }
    void Tick(const RubyRef& input) override {
        // The line is noted before the throw, so a failing model still appears in the list.
        // Reading the buttons during the tick shows that they were set first.
        ticks_.push_back(name_ + " " + host_.Buttons().ToString() + "/" + host_.ExtraButtons().ToString() +
                         " " + input->ToString());
        if (fails_) {
            throw std::runtime_error(name_ + " broke");
        }
    }

private:
    std::string name_;
    UiHost& host_;
    std::vector<std::string>& ticks_;
    bool fails_;
};

class UiHostTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"input", "edit", "tree"}) {
            host.Add(std::make_shared<NotingModel>(name, host, ticks));
        }
    }
    // A request Hash in the given key order.
    static RubyRef Request(std::initializer_list<std::pair<RubyRef, RubyRef>> pairs) {
        auto hash = RubyHash::Make();
        for (const auto& [key, value] : pairs) {
            hash->Add(key, value);
        }
        return hash;
    }
    // The prefix tells a refused request from a value of the wrong type. Other exceptions pass
    // through and fail the test.
    std::string Refusal(const RubyRef& request) {
        try {
            host.Tick(request);
        } catch (const BridgeRequestException& e) {
            return std::string("request: ") + e.what();
        } catch (const RubyValueException& e) {
            return std::string("value: ") + e.what();
        }
        return "none";
    }

    // The order of these members matters: the context takes the log, the host takes the context's
    // address, and the reference needs host_ptr.
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    BridgeContext context{1, log, 1024};
    std::shared_ptr<UiHost> host_ptr = UiHost::Make(&context);
    UiHost& host = *host_ptr;
    std::vector<std::string> ticks;
};

TEST_F(UiHostTest, ButtonsAloneSetOnlyTheirSet) {
    host.Tick(Request({{"extra_buttons", 3}}));
    host.Tick(Request({{"buttons", 1}}));
    EXPECT_EQ(host.Buttons(), UiButtons{1});
    EXPECT_EQ(host.ExtraButtons(), UiExtraButtons{3});
    EXPECT_TRUE(ticks.empty());
}

TEST_F(UiHostTest, ModelsTickInRequestOrderAfterTheButtonsAreSet) {
    host.Tick(Request({{"tree", 7}, {"input", "x"}, {"buttons", 5}, {"extra_buttons", -1}}));
    EXPECT_EQ(ticks, (std::vector<std::string>{"tree 5/-1 7", "input 5/-1 \"x\""}));
    ticks.clear();
    // This request has no button keys, so the model still sees 5 and -1.
    host.Tick(Request({{"edit", RubyNil::Value()}}));
    EXPECT_EQ(ticks, (std::vector<std::string>{"edit 5/-1 nil"}));
}

TEST_F(UiHostTest, RefusedRequestsChangeNothingAndTickNothing) {
    host.Tick(Request({{"buttons", 2}, {"extra_buttons", 4}}));
    struct Case {
        RubyRef request;
        std::string refusal;
    };
    const Case cases[] = {
        {Request({{"buttons", 9}, {"tree", 1}, {"nope", 1}}), "request: No ui model is named nope."},
        {Request({{"buttons", 9}, {"Input", 1}}), "request: No ui model is named Input."},
        {Request({{"tree", 1}, {5, 1}}), "value: Expected a String, found an Integer."},
        {Request({{"buttons", "9"}, {"tree", 1}}), "value: Expected an Integer, found a String."},
        {Request({{"tree", 1}, {"extra_buttons", 2147483648ll}}),
         "value: The Integer 2147483648 does not fit 32 bits."},
        {RubyArray::Of({}), "value: Expected a Hash, found an Array."},
    };
    // Except for the Array, each request also names a known model or a button set. Had the host
    // applied entries as it read them, Buttons could be 9 or ticks could hold a line.
    for (const Case& c : cases) {
        EXPECT_EQ(Refusal(c.request), c.refusal) << c.request;
        EXPECT_EQ(host.Buttons(), UiButtons{2});
        EXPECT_EQ(host.ExtraButtons(), UiExtraButtons{4});
        EXPECT_TRUE(ticks.empty());
    }
}

TEST_F(UiHostTest, AFailingModelKeepsTheTicksBeforeItAndStopsTheRest) {
    host.Add(std::make_shared<NotingModel>("broken", host, ticks, true));
    EXPECT_THROW(host.Tick(Request({{"input", 1}, {"broken", 2}, {"tree", 3}})), std::runtime_error);
    EXPECT_EQ(ticks, (std::vector<std::string>{"input 0/0 1", "broken 0/0 2"}));
    ticks.clear();
    host.Tick(Request({{"tree", 4}}));
    EXPECT_EQ(ticks, (std::vector<std::string>{"tree 0/0 4"}));
}

TEST_F(UiHostTest, ANameIsAddedOnce) {
    auto second = std::make_shared<NotingModel>("edit", host, ticks);
    try {
        host.Add(second);
        ADD_FAILURE() << "a second edit model was added";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "A ui model named edit was added already.");
    }
    // The first edit model keeps its place, and names are compared with their case.
    EXPECT_NE(host.Find("edit"), second.get());
    EXPECT_EQ(host.Find("Edit"), nullptr);
    EXPECT_THROW(host.Add(nullptr), std::invalid_argument);
}

TEST(UiHost, NeedsAContext) {
    EXPECT_THROW(UiHost::Make(nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace qw
