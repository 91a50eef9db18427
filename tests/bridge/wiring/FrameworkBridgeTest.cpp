/*
 * Checks the names and order of the topics that RegisterTopics puts into a new BridgeContext, and
 * the text that Build returns. Each registration test fills a context of its own and reads it back
 * through Topics(). One compares the whole list with kBuiltTopics, the others look at its end and
 * at the mods block, so a topic added, dropped or moved in the routine needs the same change in
 * kBuiltTopics.
 */
#include "bridge/wiring/FrameworkBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BuildInfo.h"
#include "support/RecordingLog.h"

namespace qw {
namespace {

// The topics of the rows built so far, in registration order, "batch" first. A row that joins the
// registration routine adds its topics here at its place.
const std::vector<std::string> kBuiltTopics = {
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
    "mods.check",
    "mods.needs",
    "mods.browse",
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
    // An empty QW_BUILD_TEXT must come out as "unknown"; other text comes back unchanged.
    EXPECT_EQ(FrameworkBridge::Build(), configured.empty() ? "unknown" : configured);
}

TEST(FrameworkBridge, RegistersExactlyTheBuiltTopicsInTheRoutinesOrder) {
    BridgeContext context(1, std::make_shared<test::RecordingLog>(), 1024);
    FrameworkBridge::RegisterTopics(context);
    // Vector equality covers length, names and order at once, so an extra, missing, doubled or
    // swapped topic fails here.
    EXPECT_EQ(context.Topics(), kBuiltTopics);
}

TEST(FrameworkBridge, MarkersPicturesAndNoticesCloseTheRoutine) {
    BridgeContext context(1, std::make_shared<test::RecordingLog>(), 1024);
    FrameworkBridge::RegisterTopics(context);
    const std::vector<std::string>& topics = context.Topics();
    // With fewer than eight topics the step back from end() below would leave the vector, so the
    // test has to stop here.
    ASSERT_GE(topics.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(topics.end() - 8, topics.end()),
              std::vector<std::string>(kBuiltTopics.end() - 8, kBuiltTopics.end()));
}

// The mods topics that are built stand together right after the executable's topic, in this order.
TEST(FrameworkBridge, TheModsTopicsStandTogetherInTheirOrderAfterTheExecutable) {
    // Also names topics that kBuiltTopics does not hold, such as mods.restart: a topic may be
    // absent, but not out of place.
    const std::vector<std::string> order = {
        "mods.state",   "mods.plan",   "mods.set",     "mods.restart",       "mods.install",  "mods.check",
        "mods.needs",   "mods.page",   "mods.browse",  "mods.collection_on", "mods.describe", "mods.remove",
        "mods.vote",    "mods.ratings", "mods.updates", "mods.require"};
    BridgeContext context(1, std::make_shared<test::RecordingLog>(), 1024);
    FrameworkBridge::RegisterTopics(context);
    const std::vector<std::string>& topics = context.Topics();
    const auto executable = std::find(topics.begin(), topics.end(), "game_exe.large_address");
    ASSERT_NE(executable, topics.end());
    auto at = executable + 1;
    auto wanted = order.begin();
    std::size_t mods = 0;
    for (; at != topics.end() && at->starts_with("mods."); ++at, ++mods) {
        // The search goes on from the last match and never back: from mods.set it passes over
        // mods.restart and mods.install to mods.check, while a mods.plan after mods.set would
        // reach the end and fail.
        wanted = std::find(wanted, order.end(), *at);
        ASSERT_NE(wanted, order.end()) << *at << " is out of order or unknown";
    }
    EXPECT_GE(mods, 2u);
    // The loop stops at the first topic outside the group, so a larger total means a mods topic is
    // registered elsewhere.
    EXPECT_EQ(std::count_if(topics.begin(), topics.end(), [](const std::string& t) { return t.starts_with("mods."); }),
              static_cast<std::ptrdiff_t>(mods));
}

}  // namespace
}  // namespace qw
