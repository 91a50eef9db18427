/*
 * Runs the real Open on POSIX systems with scripts in place of the programs it starts. PATH is
 * pointed at the scripts' folder, Open is called, and the arguments are read back from the file a
 * script leaves behind. This shows the order of the handlers, xdg-open before am, and what each
 * one receives.
 */
#include "mods/install/topics/SystemBrowser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/ScopedVariable.h"
#include "support/TempFolder.h"

namespace qw {
namespace {

using test::ScopedVariable;
using test::TempTree;

// A folder to put first on PATH, with stand-ins that write their arguments, one a line, to a file.
class StandIns {
public:
    // The script writes to a .tmp file and then renames it, so a waiting test never reads half the
    // arguments. It calls /bin/mv by its full path because PATH may hold nothing but this folder.
    void Add(const std::string& program) {
        const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + tree_.Path(program + ".tmp") +
                                   "' && /bin/mv '" + tree_.Path(program + ".tmp") + "' '" +
                                   tree_.Path(program + ".args") + "'\n";
        tree_.File("bin/" + program, script);
        ::chmod(tree_.Path("bin/" + program).c_str(), 0755);
    }
    std::string Folder() const { return tree_.Path("bin"); }

    // What `program` was started with, waiting up to 10 s for it.
    std::string Arguments(const std::string& program) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!tree_.Exists(program + ".args") && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return tree_.Exists(program + ".args") ? tree_.Read(program + ".args") : "(never started)";
    }
    // This does not wait, so a false answer means something only once the program has had time to
    // run.
    bool Started(const std::string& program) const { return tree_.Exists(program + ".args"); }

private:
    TempTree tree_;
};

TEST(SystemBrowserPosix, XdgOpenGetsTheAddressAsOneArgument) {
    StandIns stand_ins;
    stand_ins.Add("xdg-open");
    stand_ins.Add("am");
    ScopedVariable path("PATH", stand_ins.Folder() + ":" + std::getenv("PATH"));
    // The address is full of characters a shell would act on. Coming back unchanged on one line
    // shows that it was passed as a single argument and not expanded.
    const std::string url = "https://mods.example.com/a;b&c=$(id)'q'*?";
    SystemBrowser::Open(url);
    EXPECT_EQ(stand_ins.Arguments("xdg-open"), url + "\n");
    EXPECT_FALSE(stand_ins.Started("am"));
}

TEST(SystemBrowserPosix, WithoutXdgOpenAndroidViewsTheAddress) {
    StandIns stand_ins;
    stand_ins.Add("am");
    // Only the stand-ins' folder: no xdg-open anywhere on PATH.
    ScopedVariable path("PATH", stand_ins.Folder());
    SystemBrowser::Open("https://mods.example.com/x");
    EXPECT_EQ(stand_ins.Arguments("am"), "start\n-a\nandroid.intent.action.VIEW\n-d\nhttps://mods.example.com/x\n");
}

TEST(SystemBrowserPosix, ARefusedAddressStartsNothing) {
    StandIns stand_ins;
    stand_ins.Add("xdg-open");
    ScopedVariable path("PATH", stand_ins.Folder() + ":" + std::getenv("PATH"));
    EXPECT_THROW(SystemBrowser::Open("file:///etc/passwd"), SystemBrowser::OpenFailure);
    // A script started by mistake needs a moment to leave its file, and Started looks only once.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(stand_ins.Started("xdg-open"));
}

TEST(SystemBrowserPosix, NoHandlerAtAllFailsWithTheSystemsReason) {
    // With an empty folder as PATH neither handler exists, and the error names am, the last one
    // tried.
    TempTree empty;
    ScopedVariable path("PATH", empty.Path());
    try {
        SystemBrowser::Open("https://mods.example.com/x");
        FAIL() << "opened without a handler";
    } catch (const SystemBrowser::OpenFailure& failure) {
        EXPECT_EQ(std::string(failure.what()), "am: No such file or directory");
    }
}

}  // namespace
}  // namespace qw
