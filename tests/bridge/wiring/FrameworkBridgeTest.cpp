#include "bridge/wiring/FrameworkBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BuildInfo.h"
#include "bridge/BridgeTestSupport.h"

namespace qw {
namespace {

// Every topic of the library in registration order, "batch" first.
const std::vector<std::string> kAllTopics = {
    "batch",
    "log.write",
    "log.flush",
    "ini.read",
    "ini.write",
    "clipboard.get",
    "clipboard.set",
    "text.match",
    "text.find",
    "window.keep_running",
    "memory.read",
    "memory.check",
    "game_exe.large_address",
    "mods.state",
    "mods.plan",
    "mods.set",
    "mods.restart",
    "mods.install",
    "mods.check",
    "mods.needs",
    "mods.page",
    "mods.browse",
    "mods.collection_on",
    "mods.describe",
    "mods.remove",
    "mods.vote",
    "mods.ratings",
    "mods.updates",
    "mods.require",
    "ui.theme.preset",
    "ui.theme.color",
    "ui.theme.names",
    "ui.theme.pick",
    "ui.theme.resolve",
    "ui.theme.look",
    "ui.theme.game",
    "ui.tick",
    "options.groups",
    "keys.names",
    "keys.bindable",
    "keys.judge",
    "keys.leave_field",
    "ui.layout.register",
    "ui.layout.rect",
    "ui.layout.reset",
    "ui.glyphs",
    "ui.text.cut",
    "ui.text.wrap",
    "ui.text.spans",
    "ui.text.log",
    "ui.text.runs",
    "ui.edit.open",
    "ui.edit.close",
    "ui.edit.set",
    "ui.edit.view",
    "ui.edit.type",
    "ui.tree.layout",
    "ui.tree.reset",
    "ui.wheel.define",
    "ui.wheel.close",
    "ui.wheel.places",
    "ui.marker.place",
    "ui.marker.arrow",
    "ui.picture.scale",
    "notices.toast",
    "notices.stack",
    "notices.drop",
    "notices.drop_group",
    "notices.clock",
};

TEST(FrameworkBridge, BuildIsTheConfiguredVersionText) {
    const std::string configured = QW_BUILD_TEXT;
    EXPECT_EQ(FrameworkBridge::Build(), configured.empty() ? "unknown" : configured);
}

TEST(FrameworkBridge, RegisteredTopicsKeepTheRoutinesOrderAndHoldTheBuiltRows) {
    ASSERT_EQ(kAllTopics.size(), 69u);
    BridgeContext context(1, std::make_shared<testing::RecordingLog>(), 1024);
    FrameworkBridge::RegisterTopics(context);
    const std::vector<std::string>& topics = context.Topics();

    auto next = kAllTopics.begin();
    for (const std::string& topic : topics) {
        auto found = std::find(next, kAllTopics.end(), topic);
        ASSERT_NE(found, kAllTopics.end()) << topic << " is unknown or out of order";
        next = found + 1;
    }
    const std::vector<std::string> first(topics.begin(),
                                         topics.begin() + std::min<std::size_t>(5, topics.size()));
    EXPECT_EQ(first, (std::vector<std::string>{"batch", "log.write", "log.flush", "ini.read", "ini.write"}));
}

}  // namespace
}  // namespace qw
