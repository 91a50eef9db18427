/*
 * Checks how the platform follows from two facts, whether this is Android and which Wine version
 * was reported, and which name and package go with it. Detect takes both facts as arguments, so
 * every combination can be tried on any build, while the second test asks the running build
 * itself.
 */
#include "runtime/Platforms.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qw {
namespace {

TEST(PlatformsTest, DetectionNamesAndPackages) {
    struct Case {
        bool android;
        std::optional<std::string> wine;
        GamePlatform expected;
        std::string name;
        std::string package;
    };
    // Android wins even when a Wine version is given. Otherwise the presence of a version decides
    // and not its text, so an empty string still means Wine.
    const std::vector<Case> cases = {
        {true, std::nullopt, GamePlatform::JoiPlay, "joiplay", "android"},
        {true, "9.0", GamePlatform::JoiPlay, "joiplay", "android"},
        {false, "9.0", GamePlatform::Wine, "wine", "pc"},
        {false, "", GamePlatform::Wine, "wine", "pc"},
        {false, std::nullopt, GamePlatform::Windows, "windows", "pc"},
    };
    for (const auto& c : cases) {
        const GamePlatform found = Platforms::Detect(c.android, c.wine);
        EXPECT_EQ(found, c.expected) << c.name;
        EXPECT_EQ(Platforms::NameOf(found), c.name);
        EXPECT_EQ(Platforms::PackageOf(found), c.package);
    }
}

TEST(PlatformsTest, ThisBuildKnowsItsPlatform) {
#ifdef _WIN32
    EXPECT_FALSE(Platforms::OnAndroid());
    // A Windows build may run on Windows or under Wine, so only the Android platform can be ruled
    // out here.
    EXPECT_NE(Platforms::Current(), GamePlatform::JoiPlay);
    EXPECT_EQ(Platforms::Package(), "pc");
#else
    EXPECT_TRUE(Platforms::OnAndroid());
    EXPECT_EQ(Platforms::Current(), GamePlatform::JoiPlay);
    EXPECT_EQ(Platforms::Package(), "android");
#endif
}

}  // namespace
}  // namespace qw
