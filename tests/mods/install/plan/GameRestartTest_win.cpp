#include "mods/install/plan/GameRestart.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "support/GameFolderFixture.h"
#include "support/ScopedVariable.h"
#include "support/TempFolder.h"

namespace qw {
namespace {

using test::GameLog;
using test::ScopedVariable;
using test::TempTree;

// A game folder holding the stand-in Game.exe, which writes what it was started with to
// environment.txt in its working folder.
class StubGame {
public:
    StubGame() {
        tree_.Folder("Game");
        // copy_file does not create folders, so the folder has to be made first.
        std::filesystem::copy_file(QW_GAME_STUB, tree_.Fs("Game/Game.exe"));
    }
    std::string Exe() const { return tree_.Path("Game/Game.exe"); }
    const TempTree& Tree() const { return tree_; }

    // What the started stand-in wrote: "COMMAND", "FOLDER" and its variables, by upper-case name;
    // empty when it never wrote within 20 s.
    std::map<std::string, std::string> Seen() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The child runs on its own after StartAgain returns, so the file is polled for every 20
        // ms instead of being read at once.
        while (!tree_.Exists("Game/environment.txt") && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::map<std::string, std::string> seen;
        std::istringstream lines(tree_.Exists("Game/environment.txt") ? tree_.Read("Game/environment.txt") : "");
        for (std::string line; std::getline(lines, line);) {
            // The search starts at 1 because Windows keeps variables whose names begin with "=":
            // "=C:=C:\Games" gives the name "=C:" and the value "C:\Games". Lines without a later
            // "=" are left out.
            const std::size_t equals = line.find('=', 1);
            if (equals != std::string::npos) {
                std::string name = line.substr(0, equals);
                for (char& c : name) {
                    // toupper is undefined for negative values, which a plain char outside ASCII
                    // can have, hence the cast to unsigned char.
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
                seen.emplace(name, line.substr(equals + 1));
            }
        }
        return seen;
    }

private:
    TempTree tree_;
};

// Gives an unset variable a text of its own, since a std::string must not be made from a null
// pointer.
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "(unset)" : value;
}

TEST(GameRestartWin, TheNewGameGetsTheActionInItsOwnFolder) {
    StubGame game;
    GameLog log(game.Tree());
    ScopedVariable probe("QW_RESTART_PROBE", "inherited, with blanks");
    ScopedVariable before(GameRestart::ActionVariable, std::nullopt);
    ASSERT_TRUE(GameRestart::StartAgain(game.Exe(), GameRestart::LiveOptions(), "install.done:a:b"));
    const auto seen = game.Seen();
    ASSERT_FALSE(seen.empty()) << "the stand-in never wrote";
    EXPECT_EQ(seen.at("QUILLWORK_AFTER_RESTART"), "install.done:a:b");
    EXPECT_EQ(seen.at("QW_RESTART_PROBE"), "inherited, with blanks");
    EXPECT_EQ(seen.at("COMMAND"), "\"" + game.Exe() + "\"");
    // Compared as paths, so a slash in one and a backslash in the other do not count as a
    // difference.
    EXPECT_EQ(std::filesystem::path(seen.at("FOLDER")), std::filesystem::path(game.Tree().Path("Game")));
    // This process never held the variable.
    EXPECT_EQ(Variable(GameRestart::ActionVariable), "(unset)");
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("started Game.exe again as process ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" to run install.done:a:b")) << lines[0];
}

TEST(GameRestartWin, ARestartWithoutActionLeavesTheVariableOut) {
    StubGame game;
    GameLog log(game.Tree());
    // Set in this process (as after a restart of its own), in another letter case too.
    ScopedVariable before(GameRestart::ActionVariable, "from-the-last-start");
    ScopedVariable lower("quillwork_after_restart", "lower case");
    ASSERT_TRUE(GameRestart::StartAgain(game.Exe(), "", std::nullopt));
    const auto seen = game.Seen();
    ASSERT_FALSE(seen.empty()) << "the stand-in never wrote";
    EXPECT_FALSE(seen.contains("QUILLWORK_AFTER_RESTART"));
    // Shows that the child still got the other variables, so the missing action is not just the
    // result of an empty environment.
    EXPECT_TRUE(seen.contains("PATH"));
    // Windows ignores letter case in variable names, so both scopes set one variable and the later
    // value is the one read, untouched by the restart.
    EXPECT_EQ(Variable(GameRestart::ActionVariable), "lower case");
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("started Game.exe again as process ")) << lines[0];
    EXPECT_EQ(lines[0].find(" to run"), std::string::npos) << lines[0];
}

TEST(GameRestartWin, AFileThatIsNoProgramDoesNotStart) {
    TempTree tree;
    GameLog log(tree);
    tree.File("Game.exe", "not a program");
    ScopedVariable before(GameRestart::ActionVariable, std::nullopt);
    EXPECT_FALSE(GameRestart::StartAgain(tree.Path("Game.exe"), "", "go"));
    EXPECT_EQ(Variable(GameRestart::ActionVariable), "(unset)");
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("restart failed: " + tree.Path("Game.exe") + " did not start: "))
        << lines[0];
    // The reason after the prefix is only required to be there; its wording is not compared.
    EXPECT_GT(lines[0].size(), ("restart failed: " + tree.Path("Game.exe") + " did not start: ").size());
}

}  // namespace
}  // namespace qw
