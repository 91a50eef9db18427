/*
 * Checks that on this platform StartAgain refuses a restart: it returns false, logs one line with
 * the reason, and leaves the process's own action variable as it found it, whether that was unset
 * or held a value.
 */
#include "mods/install/plan/GameRestart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/GameFolderFixture.h"
#include "support/ScopedVariable.h"
#include "support/TempFolder.h"

namespace qw {
namespace {

using test::GameLog;
using test::ScopedVariable;
using test::TempTree;

TEST(GameRestartPosix, TheGameCannotStartAgainHere) {
    TempTree tree;
    GameLog log(tree);
    // The file exists and reads like a script, so the logged reason has to be the platform and not
    // a missing program.
    tree.File("Game.exe", "#!/bin/sh\n");
    ScopedVariable before(GameRestart::ActionVariable, std::nullopt);
    EXPECT_FALSE(GameRestart::StartAgain(tree.Path("Game.exe"), "", "install.done:a:b"));
    EXPECT_EQ(std::getenv(GameRestart::ActionVariable), nullptr);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"restart failed: " + tree.Path("Game.exe") +
                                                    " did not start: the game cannot be started again "
                                                    "on this platform"});
}

TEST(GameRestartPosix, TheProcessKeepsItsOwnVariable) {
    TempTree tree;
    GameLog log(tree);
    // A value left from an earlier start must survive even a restart that is asked for without an
    // action.
    ScopedVariable before(GameRestart::ActionVariable, "from-the-last-start");
    const std::string exe = GameRestart::GameExeOf(tree.Path());
    EXPECT_FALSE(GameRestart::StartAgain(exe, GameRestart::LiveOptions(), std::nullopt));
    EXPECT_STREQ(std::getenv(GameRestart::ActionVariable), "from-the-last-start");
}

}  // namespace
}  // namespace qw
