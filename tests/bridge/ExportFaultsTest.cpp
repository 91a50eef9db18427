/*
 * Drives ExportFaults with a hand-set clock and a log that keeps its lines, to pin when noted
 * failures become a report and what it says. The tests note failures, call LogNoted and compare
 * the written lines with the text Report builds. The first report goes out at once, later ones
 * wait until a minute has passed since the last, and each counts only the failures noted since the
 * one before.
 */
#include "bridge/ExportFaults.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/RecordingLog.h"

namespace qw {
namespace {

using test::RecordingLog;

std::string Report(int n, const std::string& place, const std::string& failure) {
    return "caught " + std::to_string(n) +
           " error(s) in the DLL's exports or window procedure, and the game ran on; the last, in " + place +
           ": " + failure;
}

class ExportFaultsTest : public ::testing::Test {
protected:
    // The clock starts at 0, as a monotonic clock may.
    std::shared_ptr<std::int64_t> now_ = std::make_shared<std::int64_t>(0);
    // The lambda holds its own copy of the pointer, so a test moves the clock by writing *now_.
    // now_ has to stay declared above faults_, as members are initialised in that order.
    ExportFaults faults_{[now = now_] { return *now; }};
    RecordingLog log_;
};

TEST_F(ExportFaultsTest, NothingNotedWritesNothing) {
    faults_.LogNoted(log_);
    *now_ += 120000;
    faults_.LogNoted(log_);
    EXPECT_TRUE(log_.lines.empty());
    EXPECT_EQ(faults_.Noted(), 0u);
}

TEST_F(ExportFaultsTest, ReportsAtOnceThenAtMostOnceAMinuteCountingWhatCameSince) {
    faults_.Note("qw_call", "runtime_error: first");
    faults_.LogNoted(log_);
    ASSERT_EQ(log_.lines, std::vector<std::string>{Report(1, "qw_call", "runtime_error: first")});

    // A report written at clock 0 still holds the next one back for a minute.
    *now_ = 1000;
    faults_.Note("qw_drain", "runtime_error: second");
    faults_.Note("qw_reply", "runtime_error: third");
    faults_.Note("the game window's procedure", "logic_error: fourth");
    faults_.LogNoted(log_);
    *now_ = 59999;
    faults_.LogNoted(log_);
    EXPECT_EQ(log_.lines.size(), 1u);

    *now_ = 60000;
    faults_.LogNoted(log_);
    ASSERT_EQ(log_.lines.size(), 2u);
    // Three, not four: the first failure went out in the report at 0. Noted still says 4 below, as
    // a report does not reset it.
    EXPECT_EQ(log_.lines[1], Report(3, "the game window's procedure", "logic_error: fourth"));

    *now_ = 200000;
    faults_.LogNoted(log_);
    EXPECT_EQ(log_.lines.size(), 2u);
    EXPECT_EQ(faults_.Noted(), 4u);
}

TEST_F(ExportFaultsTest, NoteCurrentNamesTheFailureBeingHandled) {
    try {
        throw std::out_of_range("index 7");
    } catch (...) {
        faults_.NoteCurrent("qw_bridge_open");
    }
    try {
        // An int is no std::exception, so there is no type name or text to take from it.
        throw 42;
    } catch (...) {
        faults_.NoteCurrent("qw_start");
    }
    faults_.LogNoted(log_);
    EXPECT_EQ(log_.lines,
              std::vector<std::string>{Report(2, "qw_start", "unknown: a failure of an unknown kind")});
}

TEST_F(ExportFaultsTest, NotesFromTwoThreadsAreAllCountedAndTheLastIsWhole) {
    auto note = [this](const std::string& place, const std::string& failure) {
        for (int i = 0; i < 5000; ++i) {
            faults_.Note(place, failure);
        }
    };
    std::thread script(note, "qw_call", "runtime_error: from the script thread");
    std::thread window(note, "the game window's procedure", "runtime_error: from the window");
    script.join();
    window.join();
    faults_.LogNoted(log_);
    ASSERT_EQ(log_.lines.size(), 1u);
    // Either thread may note last, so both endings are accepted, but never one thread's place with
    // the other's failure.
    EXPECT_TRUE(log_.lines[0] == Report(10000, "qw_call", "runtime_error: from the script thread") ||
                log_.lines[0] ==
                    Report(10000, "the game window's procedure", "runtime_error: from the window"))
        << log_.lines[0];
}

}  // namespace
}  // namespace qw
