/*
 * Checks that ScriptLog puts a script's [time, line] pairs into the day log, refuses malformed
 * ones with exact texts, and ends a streak of equal lines on Flush. The tests read the log file
 * back and look for the bytes.
 */
#include "topics/ScriptLog.h"

#include <gtest/gtest.h>

#include <string>

#include "bridge/BridgeRequestException.h"
#include "support/GameFolderFixture.h"
#include "runtime/Log.h"
#include "support/TempFolder.h"

namespace qw {
namespace {

// The day log writes under each test's own game folder.
class ScriptLogTest : public test::GameFolderFixture {
protected:
    // Flushes first, so that lines the log still holds back are in the file when it is read.
    static std::string LogText() {
        Log::Flush();
        return ReadBytes(Log::FilePath());
    }
};

TEST_F(ScriptLogTest, ALineGoesToTheLogWithTheScriptsTimeAndTheMark) {
    ScriptLog::Write(*RubyArray::Of({"x", "the hero saved"}));
    EXPECT_NE(LogText().find("x  [script] the hero saved\r\n"), std::string::npos);
    // A binary String is read as UTF-8; bytes that are not become U+FFFD.
    ScriptLog::Write(
        *RubyArray::Of({RubyString::Binary("12:00:01"), RubyString::Binary("caf\xC3\xA9 \xFF")}));
    // The leading line break proves that nothing stands before the script's time. The two bytes of
    // the accented letter stay, and the lone FF becomes EF BF BD.
    EXPECT_NE(LogText().find("\r\n12:00:01  [script] caf\xC3\xA9 \xEF\xBF\xBD\r\n"), std::string::npos);
}

TEST_F(ScriptLogTest, RefusalsNameWhatIsWrong) {
    struct Case {
        RubyRef request;
        std::string message;
        // True expects BridgeRequestException, for a wrong number of items; false expects
        // RubyValueException, for a wrong type.
        bool bad_request;
    };
    const std::vector<Case> cases = {
        {"a line", "Expected an Array, found a String.", false},
        {RubyArray::Of({"x", "y", "z"}), "A log line is [time, line].", true},
        {RubyArray::Of({"x"}), "A log line is [time, line].", true},
        {RubyArray::Of({1, "y"}), "Expected a String, found an Integer.", false},
        {RubyArray::Of({"x", RubyNil::Value()}), "Expected a String, found nil.", false},
    };
    for (const auto& c : cases) {
        try {
            ScriptLog::Write(*c.request);
            // Unlike FAIL, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const BridgeRequestException& e) {
            EXPECT_TRUE(c.bad_request) << c.message;
            EXPECT_EQ(std::string(e.what()), c.message);
        } catch (const RubyValueException& e) {
            EXPECT_FALSE(c.bad_request) << c.message;
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST_F(ScriptLogTest, FlushEndsAPendingStreak) {
    // Of three equal lines the first is written and the other two are counted, hence 2 in the text
    // below.
    for (int i = 0; i < 3; ++i) {
        ScriptLog::Write(*RubyArray::Of({"t", "again"}));
    }
    ScriptLog::Flush(*RubyArray::Of({}));
    // Reads the file directly: LogText would flush the log itself and hide a ScriptLog::Flush that
    // did nothing.
    const std::string text = ReadBytes(Log::FilePath());
    EXPECT_NE(text.find("t  [script] again\r\n"), std::string::npos);
    EXPECT_NE(text.find("  (the line above repeated 2 times in all)\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace qw
