/*
 * Checks, without a connection, how SiteVotes reads the website's JSON and how ModRatings writes
 * the votes body. Most tests run a table of bodies in which an empty optional stands for a read
 * that must throw. The readers are strict about the JSON and its root but lenient inside: an entry
 * or a field of the wrong kind is dropped or replaced by a default. The last test ties both sides
 * together by reading back what was written.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mods/site/SiteVotes.h"
#include "mods/site/workers/ModRatings.h"

namespace qw::test {
namespace {

using VoteMap = SiteVotes::VoteMap;

TEST(SiteVotesTest, AVotesAnswerKeepsTheUpvotesOfObjectsWithASlug) {
    struct Case {
        const char* name;
        const char* body;
        std::optional<VoteMap> votes;  // none: the read fails
    };
    // Only the exact text "up", once trimmed, counts as a vote, so "Up" and "down" leave no entry.
    // An entry that does not fit is skipped without harm to its neighbours, while broken JSON or a
    // root that is no object fails the whole read.
    const std::vector<Case> cases = {
        {"two votes", R"({"votes":[{"slug":"b","vote":"up"},{"slug":"a","vote":"up"}]})",
         VoteMap{{"a", "up"}, {"b", "up"}}},
        {"no votes", R"({"votes":[]})", VoteMap{}},
        {"votes missing", R"({"other":1})", VoteMap{}},
        {"votes no array", R"({"votes":{"slug":"a","vote":"up"}})", VoteMap{}},
        {"slug and vote trimmed", R"({"votes":[{"slug":" a\t","vote":" up "}]})", VoteMap{{"a", "up"}}},
        {"other votes dropped",
         R"({"votes":[{"slug":"a","vote":"down"},{"slug":"b","vote":"Up"},{"slug":"c"},{"slug":"d","vote":1}]})",
         VoteMap{}},
        {"slugs missing, empty or no string dropped",
         R"({"votes":[{"vote":"up"},{"slug":"  ","vote":"up"},{"slug":5,"vote":"up"},{"slug":"e","vote":"up"}]})",
         VoteMap{{"e", "up"}}},
        {"elements no objects skipped",
         R"({"votes":["a",null,[{"slug":"x","vote":"up"}],{"slug":"f","vote":"up"}]})", VoteMap{{"f", "up"}}},
        {"a later down does not undo an up",
         R"({"votes":[{"slug":"a","vote":"up"},{"slug":"a","vote":"down"}]})", VoteMap{{"a", "up"}}},
        {"root an array", R"([{"slug":"a","vote":"up"}])", std::nullopt},
        {"malformed", R"({"votes":[})", std::nullopt},
        {"trailing comma", R"({"votes":[],})", std::nullopt},
        {"byte-order mark", "\xEF\xBB\xBF{\"votes\":[]}", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.votes) {
            EXPECT_EQ(SiteVotes::ParseVotes(c.body), *c.votes);
        } else {
            // Any exception will do, because malformed JSON and a wrong root can raise different
            // types.
            EXPECT_ANY_THROW(SiteVotes::ParseVotes(c.body));
        }
    }
}

TEST(SiteVotesTest, TheErrorCodeIsTheTrimmedStringErrorOrNothing) {
    // ErrorOf gives "" instead of throwing, so a refusal with an unreadable body can still be
    // reported. In the last case the trailing comma spoils the whole body, and the "a" in it is
    // not used.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"error":"NotDownloaded"})", "NotDownloaded"},
        {R"({"error":"  BadKey \n","detail":"x"})", "BadKey"},
        {R"({"error":""})", ""},
        {R"({"error":403})", ""},
        {R"({"error":null})", ""},
        {R"({"message":"NotDownloaded"})", ""},
        {R"(["error"])", ""},
        {R"("NotDownloaded")", ""},
        {"Forbidden", ""},
        {"", ""},
        {R"({"error":"a",})", ""},
    };
    for (const auto& [body, code] : cases) {
        SCOPED_TRACE(body);
        EXPECT_EQ(SiteVotes::ErrorOf(body), code);
    }
}

TEST(SiteVotesTest, AVoteAnswerGivesTheVoteAndACountNeverBelowZero) {
    const std::optional<std::string> up = "up";
    struct Case {
        const char* body;
        std::optional<VoteAnswer> answer;  // none: the read fails
    };
    // The count must be a whole number from 0 to 2147483647, the largest 32-bit signed value. One
    // more gives 0 instead of wrapping round to a negative number, and so do -4, 1.5 and the text
    // "12". A vote other than "up" reads as none, but the count beside it is kept.
    const std::vector<Case> cases = {
        {R"({"vote":"up","up":12})", VoteAnswer{up, 12}},
        {R"({"vote":" up ","up":2147483647})", VoteAnswer{up, 2147483647}},
        {R"({"vote":null,"up":3})", VoteAnswer{std::nullopt, 3}},
        {R"({"vote":"down","up":3})", VoteAnswer{std::nullopt, 3}},
        {R"({"vote":"UP"})", VoteAnswer{std::nullopt, 0}},
        {R"({"up":-4})", VoteAnswer{std::nullopt, 0}},
        {R"({"up":2147483648})", VoteAnswer{std::nullopt, 0}},
        {R"({"up":1.5})", VoteAnswer{std::nullopt, 0}},
        {R"({"up":"12"})", VoteAnswer{std::nullopt, 0}},
        {R"({})", VoteAnswer{std::nullopt, 0}},
        {R"([])", std::nullopt},
        {"", std::nullopt},
        {"up", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        if (c.answer) {
            EXPECT_EQ(SiteVotes::AnswerOf(c.body), *c.answer);
        } else {
            EXPECT_ANY_THROW(SiteVotes::AnswerOf(c.body));
        }
    }
}

TEST(SiteVotesTest, TheProgramsOwnVotesBodyIsCompactAndInOrdinalOrder) {
    EXPECT_EQ(ModRatings::VotesBody({}), R"({"votes":[]})");
    EXPECT_EQ(ModRatings::VotesBody({{"tidy-ui", "up"}}), R"({"votes":[{"slug":"tidy-ui","vote":"up"}]})");
    // Ordinal order by UTF-16 code units: upper case before lower case, U+FF5E before U+1F600.
    const VoteMap votes = {
        {"b", "up"}, {"a", "up"}, {"B", "up"}, {"\xF0\x9F\x98\x80", "up"}, {"\xEF\xBD\x9E", "up"}};
    // In UTF-16, U+1F600 begins with the surrogate D83D, which is less than FF5E, so it is written
    // before U+FF5E. Sorting by UTF-8 bytes would turn the two round, since F0 is greater than EF.
    EXPECT_EQ(ModRatings::VotesBody(votes),
              "{\"votes\":[{\"slug\":\"B\",\"vote\":\"up\"},{\"slug\":\"a\",\"vote\":\"up\"},"
              "{\"slug\":\"b\",\"vote\":\"up\"},{\"slug\":\"\xF0\x9F\x98\x80\",\"vote\":\"up\"},"
              "{\"slug\":\"\xEF\xBD\x9E\",\"vote\":\"up\"}]}");
    // Quote, backslash and line break have to be escaped, or the slug would end its JSON string
    // early or make it invalid.
    EXPECT_EQ(ModRatings::VotesBody({{"say \"hi\"\\\n", "up"}}),
              R"({"votes":[{"slug":"say \"hi\"\\\n","vote":"up"}]})");
    // What it writes reads back as the same votes.
    EXPECT_EQ(SiteVotes::ParseVotes(ModRatings::VotesBody(votes)), votes);
}

}  // namespace
}  // namespace qw::test
