#include <gtest/gtest.h>

#include "host/GameExe.h"
#include "host/GameExeTestSupport.h"
#include "topics/GameExeTopics.h"

namespace qw {
namespace {

using test::GameExeFolder;

// The POSIX build is the Android player's: there is no Windows program to change, so the job stops at
// once, writes nothing and logs nothing, even for a game folder that holds a program it could change.
TEST_F(GameExeFolder, OnTheAndroidPlayerTheJobDoesNothing) {
    MakeGame(test::PeFixture("plain32.exe"));
    const std::map<std::string, std::string> before = Files();

    const RubyRef answer = GameExeTopics::LargeAddress(root_.string());
    EXPECT_TRUE(!answer || answer->IsNil());
    GameExe::AtBoot(root_.string());

    EXPECT_EQ(Files(), before);
    EXPECT_TRUE(Logged().empty());
    EXPECT_FALSE(GameExe::SmartAppControlOn());
}

}  // namespace
}  // namespace qw
