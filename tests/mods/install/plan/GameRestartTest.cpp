/*
 * Checks how a restart request turns into one action text, which program counts as the running
 * one, and that a missing program is refused and logged. ActionText returns a refusal or nothing
 * and hands the text out through its last argument. No test here starts a program, because
 * StartAgain is only given paths where no file stands.
 */
#include "mods/install/plan/GameRestart.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/GameFolderFixture.h"
#include "support/TempFolder.h"

namespace qw {
namespace {

using test::GameLog;
using test::TempTree;

std::optional<std::string> None() {
    return std::nullopt;
}

struct ActionCase {
    const char* what;
    std::optional<std::string> name;
    std::optional<std::string> value;
    // What ActionText should return: empty when the request is accepted, otherwise the full
    // message.
    std::optional<std::string> refusal;
    std::optional<std::string> action;
};

void PrintTo(const ActionCase& row, std::ostream* out) {
    *out << row.what;
}

class RestartActions : public testing::TestWithParam<ActionCase> {};

TEST_P(RestartActions, GiveTheActionTextOrTheRefusal) {
    const ActionCase& row = GetParam();
    // Starts with a leftover value, so a call that refuses or has no action, yet fails to clear
    // it, is caught.
    std::optional<std::string> action = "stale";
    EXPECT_EQ(GameRestart::ActionText(row.name, row.value, action), row.refusal);
    EXPECT_EQ(action, row.action);
}

// One letter and 63 more make 64, the longest name allowed. The row that adds "c" has 65 and is
// refused.
const std::string Name64 = "a" + std::string(63, 'b');
// 1,024 UTF-16 code units written in 3,072 bytes, and in 2,048 bytes of letters past U+FFFF.
const std::string Value1024Bmp = [] {
    std::string value;
    for (int i = 0; i < 1024; ++i) {
        value += "\xE2\x82\xAC";  // U+20AC
    }
    return value;
}();
// One unit for "x" and two for each of 512 letters make 1,025, one too many. Counted as letters
// they would be only 513 and would pass, so this row pins the unit of the limit.
const std::string Value1025Astral = [] {
    std::string value = "x";
    for (int i = 0; i < 512; ++i) {
        value += "\xF0\x9F\x98\x80";  // U+1F600, two code units
    }
    return value;
}();

// A name cannot hold a colon, so the first colon in the text always ends it: "install.done:a:b"
// has the value "a:b". An empty value differs from none and leaves "go_1:" with its colon. The
// name is checked first, so "X" with 2,000 letters gets the name's refusal. The value with a null
// is built with its length, as it would otherwise stop after "a".
INSTANTIATE_TEST_SUITE_P(
    Requests, RestartActions,
    testing::Values(
        ActionCase{"no action", None(), None(), None(), None()},
        ActionCase{"a name alone", "open-mods", None(), None(), "open-mods"},
        ActionCase{"a point in the name and a colon in the value", "install.done", "a:b", None(),
                   "install.done:a:b"},
        ActionCase{"an empty value", "go_1", "", None(), "go_1:"},
        ActionCase{"a name beginning with a digit", "9lives", None(), None(), "9lives"},
        ActionCase{"a value without an action", None(), "x", "A value needs an action.", None()},
        ActionCase{"an empty value without an action", None(), "", "A value needs an action.", None()},
        ActionCase{"a capital letter", "Install", None(), "Install is no action name.", None()},
        ActionCase{"a leading minus", "-x", None(), "-x is no action name.", None()},
        ActionCase{"a leading point", ".x", None(), ".x is no action name.", None()},
        ActionCase{"a blank", "a b", None(), "a b is no action name.", None()},
        ActionCase{"a colon", "a:b", None(), "a:b is no action name.", None()},
        ActionCase{"a letter outside ASCII", "caf\xC3\xA9", None(), "caf\xC3\xA9 is no action name.", None()},
        ActionCase{"an empty name", "", None(), " is no action name.", None()},
        ActionCase{"64 characters", Name64, None(), None(), Name64},
        ActionCase{"65 characters", Name64 + "c", None(), Name64 + "c is no action name.", None()},
        ActionCase{"a name refused before its value", "X", std::string(2000, 'v'), "X is no action name.", None()},
        ActionCase{"a value of 1024 characters", "v", std::string(1024, 'v'), None(), "v:" + std::string(1024, 'v')},
        ActionCase{"1024 code units in more bytes", "v", Value1024Bmp, None(), "v:" + Value1024Bmp},
        ActionCase{"a value of 1025 characters", "v", std::string(1025, 'v'),
                   "The value of v is longer than 1024 letters or holds a null.", None()},
        ActionCase{"1025 code units with pairs", "v", Value1025Astral,
                   "The value of v is longer than 1024 letters or holds a null.", None()},
        ActionCase{"a null in the value", "v", std::string("a\0b", 3),
                   "The value of v is longer than 1024 letters or holds a null.", None()}));

TEST(GameRestart, HasNoOptions) {
    EXPECT_EQ(GameRestart::LiveOptions(), "");
}

TEST(GameRestart, GameExeIsTheRunningProgram) {
    // Both platforms tell the running program, so the game folder is not used.
    const std::string exe = GameRestart::GameExeOf("/no/such/game");
    // Depends on the name of the test program, which must keep "test_mods_install" in its path.
    EXPECT_NE(exe.find("test_mods_install"), std::string::npos) << exe;
}

TEST(GameRestart, AMissingProgramIsNotStarted) {
    TempTree tree;
    GameLog log(tree);
    // A folder with a program's name must count as missing too, with the same log line as a path
    // where nothing stands.
    tree.Folder("Folder.exe");
    EXPECT_FALSE(GameRestart::StartAgain(tree.Path("Game.exe"), "", "go"));
    EXPECT_FALSE(GameRestart::StartAgain(tree.Path("Folder.exe"), "", std::nullopt));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"restart failed: " + tree.Path("Game.exe") + " does not exist",
                                                     "restart failed: " + tree.Path("Folder.exe") +
                                                         " does not exist"}));
}

}  // namespace
}  // namespace qw
