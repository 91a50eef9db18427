/*
 * Opens a root through the host's tick while the button words already carry bits, then checks
 * which of them the new node keeps as held at that moment. Each row builds its own context, host,
 * input model and tree, sends one marshalled request on the tick topic and reads the node back
 * from the tree, so nothing carries over between rows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/marshal/RubyNil.h"
#include "input/InputModel.h"
#include "input/ScriptInput.h"
#include "support/RecordingLog.h"
#include "support/Values.h"
#include "ui/UiHost.h"
#include "ui/tree/ComponentTree.h"

namespace qw {
namespace {

using test::Array;
using test::Hash;

// A root opened while the host's signed button bits carry more than the buttons keeps only the
// held buttons of their groups: the eight pad buttons and the four extra buttons.
TEST(TreeKeysTest, ARootOpenedKeepsOnlyTheHeldButtonBits) {
    struct Row {
        int32_t buttons;
        int32_t extra;
        int32_t heldAtOpen;
        int32_t heldExtraAtOpen;
    };
    // The pad's held bits sit at 16 to 23 and the extra buttons' at 8 to 11: 0x00030101 shifted
    // down by 16 gives 0x03, and 0x0301 shifted down by 8 gives 0x3. The last two rows have the
    // sign bit set, so a shift without a mask would leave ones above the group.
    const Row rows[] = {
        {0, 0, 0, 0},
        {0x00030101, 0x0000'0301, 0x03, 0x3},
        {static_cast<int32_t>(0xFF010000u), static_cast<int32_t>(0xFFFFF100u), 0x01, 0x1},
        {-1, -1, 0xFF, 0xF},
    };
    for (const Row& row : rows) {
        auto log = std::make_shared<test::RecordingLog>();
        BridgeContext context{1, log, 1024};
        std::shared_ptr<UiHost> host = UiHost::Make(&context);
        auto input = std::make_shared<InputModel>(host.get(), std::make_shared<ScriptInput>());
        host->Add(input);
        std::shared_ptr<ComponentTree> tree = ComponentTree::Make(host.get(), input, nullptr, nullptr, nullptr);
        host->Add(tree);
        const RubyRef change = Hash({{"add", Array({Array({1, RubyNil::Value(), "window", RubyNil::Value()})})}});
        const std::vector<uint8_t> request = test::Dump(
            Hash({{"buttons", row.buttons}, {"extra_buttons", row.extra}, {"input", Hash({})}, {"tree", change}}));
        std::vector<uint8_t> reply(1 << 16);
        const std::string_view topic = UiHost::TickTopic;
        context.Call({reinterpret_cast<const uint8_t*>(topic.data()), topic.size()}, request, reply);
        const Node* root = tree->Find(1);
        ASSERT_NE(nullptr, root) << row.buttons;
        EXPECT_EQ(row.heldAtOpen, root->HeldAtOpen) << row.buttons;
        EXPECT_EQ(row.heldExtraAtOpen, root->HeldExtraAtOpen) << row.extra;
    }
}

}  // namespace
}  // namespace qw
