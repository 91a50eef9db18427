#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "mods/install/topics/SystemBrowser.h"
#include "runtime/Threads.h"

extern char** environ;

namespace qw {

namespace {

// Whether an executable file `program` lies in a folder of PATH (an empty entry is the working folder).
bool OnPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return false;
    }
    std::string_view folders(path);
    for (;;) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        std::string candidate = folder.empty() ? std::string(".") : std::string(folder);
        candidate.append("/").append(program);
        struct stat status {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        if (colon == std::string_view::npos) {
            return false;
        }
        folders.remove_prefix(colon + 1);
    }
}

}  // namespace

void SystemBrowser::Launch(const std::string& url) {
    std::vector<std::string> words;
    if (OnPath(Opener)) {
        words = {Opener, url};
    } else {
        words = {"am", "start", "-a", "android.intent.action.VIEW", "-d", url};
    }
    std::vector<char*> arguments;
    for (std::string& word : words) {
        arguments.push_back(word.data());
    }
    arguments.push_back(nullptr);
    pid_t child = 0;
    const int error = ::posix_spawnp(&child, arguments.front(), nullptr, nullptr, arguments.data(), environ);
    if (error != 0) {
        throw OpenFailure(words.front() + ": " + std::strerror(error));
    }
    // The handler may run as long as the browser does: a thread of its own waits for it, so it leaves
    // no zombie and the script thread goes on at once.
    Threads::TryStart(ThreadName, [child] {
        int status = 0;
        while (::waitpid(child, &status, 0) == -1 && errno == EINTR) {
        }
    });
}

}  // namespace qw
