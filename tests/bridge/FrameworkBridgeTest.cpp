/*
 * Checks that the bridge's build text equals the configured QW_BUILD_TEXT and is not empty.
 */
#include "bridge/FrameworkBridge.h"

#include <gtest/gtest.h>

#include "BuildInfo.h"

namespace qw {
namespace {

TEST(FrameworkBridge, BuildIsTheConfiguredVersionText) {
    EXPECT_EQ(FrameworkBridge::Build(), QW_BUILD_TEXT);
    EXPECT_FALSE(FrameworkBridge::Build().empty());
}

}  // namespace
}  // namespace qw
