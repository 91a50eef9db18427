/*
 * Holds the thread code that both platforms share: the start that reports failure, the wrapper
 * around a thread's work and the name cut. The platform's thread body calls Run on the new thread,
 * which names it and then runs the work.
 */
#include "runtime/Threads.h"

#include "runtime/FailureText.h"
#include "runtime/Log.h"
#include "runtime/TextHelpers.h"

namespace qw {

bool Threads::TryStart(const std::string& name, std::function<void()> work) {
    try {
        Start(name, std::move(work));
        return true;
    } catch (...) {
        // Building the message or logging it can throw as well; swallowing that keeps the answer
        // false.
        try {
            Log::Write("could not start the thread " + name +
                       ", so its work does not run: " + FailureText::OfCurrent());
        } catch (...) {
        }
        return false;
    }
}

void Threads::Run(const std::string& name, const std::function<void()>& work) {
    try {
        NameCurrent(name);
        work();
    } catch (...) {
        try {
            Log::Write("the thread " + name +
                       " ended on an error, and the game runs on: " + FailureText::OfCurrent());
        } catch (...) {
        }
    }
}

std::string Threads::KernelName(std::string_view name) {
    std::size_t end = 0;
    std::size_t pos = 0;
    while (pos < name.size()) {
        TextHelpers::NextCodePoint(name, pos);
        // With 14 ASCII bytes and then a two-byte character, pos reaches 16 and end stays at 14.
        if (pos > KernelNameBytes) {
            break;
        }
        end = pos;
    }
    return std::string(name.substr(0, end));
}

}  // namespace qw
