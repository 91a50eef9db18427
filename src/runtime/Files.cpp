/*
 * Holds the parts of Files that need no system calls of their own: the counting behind the test
 * hook, the flushed copy and the joining of paths. A FailingCall fills in the one shared plan and
 * raises hooked_, after which Fault() sends calls to CountedFault to be counted and perhaps
 * failed. The plan is read and changed under its lock, since calls may come from several threads.
 */
#include "runtime/Files.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace qw {

namespace {

// What the test hook was asked for; read and changed under its lock.
struct FaultPlan {
    std::mutex gate;
    bool active = false;
    int fail_at = 0;
    int calls = 0;
    std::error_code error;
    std::optional<std::thread::id> thread;  // none: every thread
    std::size_t written_first = 0;
    bool crash = false;
};

FaultPlan& Plan() {
    // Not freed, so file calls made while statics are destroyed at exit still find a live lock.
    static FaultPlan& plan = *new FaultPlan;
    return plan;
}

}  // namespace

std::optional<std::error_code> Files::CountedFault() {
    FaultPlan& plan = Plan();
    std::lock_guard<std::mutex> lock(plan.gate);
    if (!plan.active || (plan.thread && *plan.thread != std::this_thread::get_id())) {
        return std::nullopt;
    }
    // Counted before comparing, so fail_at 0 picks no call. With fail_at 3, calls 1 and 2 pass,
    // call 3 fails and call 4 passes again.
    if (++plan.calls == plan.fail_at) {
        if (plan.crash) {
            // _Exit runs no destructors or exit handlers, much as in a real crash.
            std::_Exit(FailingCall::CrashExit);
        }
        return plan.error;
    }
    return std::nullopt;
}

std::size_t Files::WrittenFirst() {
    FaultPlan& plan = Plan();
    std::lock_guard<std::mutex> lock(plan.gate);
    return plan.written_first;
}

Files::FailingCall::FailingCall(int fail_at, std::error_code error, bool every_thread, std::size_t written_first,
                                Then then) {
    FaultPlan& plan = Plan();
    std::lock_guard<std::mutex> lock(plan.gate);
    if (plan.active) {
        // The throwing constructor has no matching destructor call, so the plan already running
        // stays in place.
        throw std::logic_error("a failing file call is planned already");
    }
    plan.active = true;
    plan.fail_at = fail_at;
    plan.calls = 0;
    plan.error = error;
    plan.written_first = written_first;
    plan.crash = then == Then::Crash;
    plan.thread = every_thread ? std::nullopt : std::optional<std::thread::id>(std::this_thread::get_id());
    // Relaxed order is enough, as the flag only leads to the plan and the lock orders its fields.
    hooked_.store(true, std::memory_order_relaxed);
}

Files::FailingCall::~FailingCall() {
    FaultPlan& plan = Plan();
    std::lock_guard<std::mutex> lock(plan.gate);
    plan.active = false;
    hooked_.store(false, std::memory_order_relaxed);
}

int Files::FailingCall::Calls() const {
    FaultPlan& plan = Plan();
    std::lock_guard<std::mutex> lock(plan.gate);
    return plan.calls;
}

void Files::CopyFlushed(const std::string& from, const std::string& to) {
    // The source is read whole before the target is truncated, so a failed read leaves the target
    // as it was.
    WriteFlushed(to, ReadAll(from));
}

std::string Files::Join(std::string_view folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    // An empty folder gets a separator too, so on POSIX "" and "a" give "/a", as "/" and "a" do.
    if (path.empty() || !IsSeparator(path.back())) {
        path += Separator();
    }
    path += name;
    return path;
}

}  // namespace qw
