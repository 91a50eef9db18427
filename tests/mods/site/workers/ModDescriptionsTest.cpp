/*
 * Drives the description worker without network, threads or real time. Ask hands its work to the
 * fake start routine, which refuses it, runs it at once or queues it for RunAll; the work then
 * calls the fake fetch and its result shows in the next Ask, in TakeEnded and in the log. Tests
 * steer this through refuse_, at_once_ and now_, which the routines read at the moment they are
 * called.
 */
#include "mods/site/workers/ModDescriptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/GameFolderFixture.h"
#include "support/TempFolder.h"

namespace qw::test {
namespace {

using Lines = std::vector<std::string>;

// A description worker whose fetches the test runs itself, over fake descriptions.
class ModDescriptionsTest : public ::testing::Test {
protected:
    ModDescriptions::Routines Routines() {
        return ModDescriptions::Routines{
            .fetch =
                [this](const std::string& slug) {
                    // Recorded before the throw, so failed fetches count too. The count goes into
                    // the message, which lets the log tell the first failure from the second.
                    fetched_.push_back(slug);
                    if (slug.starts_with("bad")) {
                        throw std::runtime_error("the details went astray, " + std::to_string(fetched_.size()));
                    }
                    return descriptions_[slug];
                },
            .start =
                [this](std::function<void()> work) {
                    if (refuse_) {
                        return false;
                    }
                    if (at_once_) {
                        // Runs inside Ask, so that same Ask can already return the finished lines.
                        work();
                    } else {
                        works_.push_back(std::move(work));
                    }
                    return true;
                },
            .clock = [this] { return now_; },
        };
    }

    void RunAll() {
        // The queue is emptied before anything runs, so work queued meanwhile lands in works_ for
        // a later call and cannot disturb this loop.
        std::vector<std::function<void()>> works;
        works.swap(works_);
        for (auto& work : works) {
            work();
        }
    }

    // Unwraps both layers, the optional and the pointer to the lines, so a comparison looks at the
    // text itself.
    static std::optional<Lines> LinesOf(const ModDescriptions::Answer& answer) {
        if (!answer.lines) {
            return std::nullopt;
        }
        return **answer.lines;
    }

    TempTree tree_;
    GameLog log_{tree_};
    std::map<std::string, std::string> descriptions_ = {{"tidy", "# Tidy\n\nKeeps **things** tidy."},
                                                        {"empty", ""}};
    Lines fetched_;
    bool refuse_ = false;
    bool at_once_ = false;
    std::int64_t now_ = 1000;
    std::vector<std::function<void()>> works_;
    // Declared last, so it is destroyed first, while the members its routines reach through the
    // captured fixture still exist.
    ModDescriptions descriptions{Routines()};
};

TEST_F(ModDescriptionsTest, AskWithoutFetchStartsNothing) {
    const ModDescriptions::Answer answer = descriptions.Ask("tidy", false);
    EXPECT_FALSE(answer.lines);
    EXPECT_FALSE(answer.fetching);
    EXPECT_TRUE(works_.empty());
    EXPECT_TRUE(descriptions.TakeEnded().empty());
}

TEST_F(ModDescriptionsTest, AskTwiceStartsOneFetchAndKeepsItsLines) {
    EXPECT_EQ(descriptions.Ask("tidy", true), (ModDescriptions::Answer{std::nullopt, true}));
    // A fetch is already under way, so neither this Ask nor the one without permission to fetch
    // queues another.
    EXPECT_EQ(descriptions.Ask("tidy", true), (ModDescriptions::Answer{std::nullopt, true}));
    EXPECT_EQ(descriptions.Ask("tidy", false), (ModDescriptions::Answer{std::nullopt, true}));
    ASSERT_EQ(works_.size(), 1u);
    RunAll();
    EXPECT_EQ(descriptions.TakeEnded(), Lines{"tidy"});
    // Taking the ended slugs also clears them, so a slug is reported once for its fetch.
    EXPECT_TRUE(descriptions.TakeEnded().empty());
    EXPECT_EQ(LinesOf(descriptions.Ask("tidy", false)), (Lines{"Tidy", "Keeps things tidy."}));
    const ModDescriptions::Answer again = descriptions.Ask("tidy", true);
    EXPECT_FALSE(again.fetching);
    EXPECT_TRUE(works_.empty());
    EXPECT_EQ(fetched_, Lines{"tidy"});
    EXPECT_EQ(log_.Lines(), Lines{"the description of tidy has 2 lines"});
}

TEST_F(ModDescriptionsTest, AnEmptyDescriptionIsKnownAsNoLines) {
    at_once_ = true;
    const ModDescriptions::Answer answer = descriptions.Ask("empty", true);
    // Lines that are present but empty mean a known, empty description; no lines at all would mean
    // that none is known.
    ASSERT_TRUE(answer.lines);
    EXPECT_TRUE((*answer.lines)->empty());
    EXPECT_FALSE(answer.fetching);
    EXPECT_EQ(descriptions.TakeEnded(), Lines{"empty"});
    EXPECT_EQ(log_.Lines(), Lines{"the description of empty has 0 lines"});
}

TEST_F(ModDescriptionsTest, ALongDescriptionIsCutToItsLimits) {
    std::string text;
    // Paragraphs 0 to 99, each over 500 characters long, give more text than the worker keeps, so
    // the line count must stop exactly at MaxLines.
    for (int p = 0; p < 100; ++p) {
        text += "Paragraph " + std::to_string(p) + " " + std::string(500, 'x') + "\n\n";
    }
    descriptions_["long"] = text;
    at_once_ = true;
    const ModDescriptions::Answer answer = descriptions.Ask("long", true);
    ASSERT_TRUE(answer.lines);
    EXPECT_EQ((*answer.lines)->size(), ModDescriptions::MaxLines);
    for (const std::string& line : **answer.lines) {
        EXPECT_LE(line.size(), ModDescriptions::MaxLineLength);
    }
}

TEST_F(ModDescriptionsTest, AFailureIsRememberedForThirtySecondsThenAskedAgain) {
    EXPECT_TRUE(descriptions.Ask("bad-one", true).fetching);
    RunAll();
    EXPECT_EQ(descriptions.TakeEnded(), Lines{"bad-one"});
    struct Case {
        std::int64_t after;
        bool starts;
    };
    const std::int64_t failed = now_;
    // The clock counts milliseconds from the failure at 1000: at 30999 the failure still holds,
    // and at 31000 a new fetch starts. The starting case must stay last, since it leaves a fetch
    // queued that RunAll then runs.
    for (const Case& c : {Case{0, false}, Case{1000, false}, Case{29999, false}, Case{30000, true}}) {
        SCOPED_TRACE(c.after);
        now_ = failed + c.after;
        EXPECT_EQ(descriptions.Ask("bad-one", true), (ModDescriptions::Answer{std::nullopt, c.starts}));
        EXPECT_EQ(works_.size(), c.starts ? 1u : 0u);
    }
    RunAll();
    EXPECT_EQ(fetched_, (Lines{"bad-one", "bad-one"}));
    EXPECT_EQ(log_.Lines(), (Lines{"could not fetch the description of bad-one: the details went astray, 1",
                                   "could not fetch the description of bad-one: the details went astray, 2"}));
}

TEST_F(ModDescriptionsTest, ARefusedStartLeavesNoTrace) {
    refuse_ = true;
    // A refusal is not remembered as a failure: the next Ask may start at once, with no thirty
    // seconds to wait and nothing logged for it here.
    EXPECT_EQ(descriptions.Ask("tidy", true), (ModDescriptions::Answer{std::nullopt, false}));
    refuse_ = false;
    EXPECT_EQ(descriptions.Ask("tidy", true), (ModDescriptions::Answer{std::nullopt, true}));
    EXPECT_EQ(works_.size(), 1u);
    RunAll();
    EXPECT_EQ(descriptions.TakeEnded(), Lines{"tidy"});
}

TEST_F(ModDescriptionsTest, FetchesOfSeveralModsEndInTheirOrder) {
    descriptions.Ask("tidy", true);
    descriptions.Ask("empty", true);
    descriptions.Ask("bad-two", true);
    ASSERT_EQ(works_.size(), 3u);
    // Run in another order than asked, to show that TakeEnded follows the order in which fetches
    // end. The failed one is listed as well.
    works_[2]();
    works_[0]();
    works_[1]();
    works_.clear();
    EXPECT_EQ(descriptions.TakeEnded(), (Lines{"bad-two", "tidy", "empty"}));
}

}  // namespace
}  // namespace qw::test
