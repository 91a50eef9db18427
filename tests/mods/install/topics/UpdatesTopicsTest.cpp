/*
 * Tests the mods.updates and mods.require requests, which compare installed mods with the cached
 * site list. SetUp caches three mods before registering the topics, so answers come from that list
 * even when no fetch round runs. The tests install versions and then steer fetch_: starts forbids
 * rounds, now moves its clock, and hold keeps a round running until held() is called. Replies are
 * compared as whole envelopes, and Needs picks out the log lines of mods.require.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/install/topics/ModsSite.h"
#include "mods/install/topics/ModsTopics.h"
#include "support/Values.h"

namespace qw::test {
namespace {

using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

const ListedVersion kTidy11{"1.1", {{"Tidy/main.rb", "tidy 1.1"}}};
const ListedVersion kTidy10{"1.0", {{"Tidy/main.rb", "tidy 1.0"}}};
// The slug, the name and the folder (Tidy) all differ, so a test can tell which of them a need was
// matched by.
const ListedMod kTidy{"tidy-ui", "Tidy UI", "", {kTidy11, kTidy10}};
const ListedVersion kCore2{"2.0", {{"Quillwork/core.rb", "core 2"}}};
const ListedVersion kCore1{"1.0", {{"Quillwork/core.rb", "core 1"}}};
// The name sorts after "Tidy UI", so when this mod comes first in the updates it is for being the
// framework and not for its name.
const ListedMod kCore{"quillwork", "Zed Core", "", {kCore2, kCore1}};
const ListedVersion kMaps2{"2", {{"Maps/maps.rb", "maps 2"}}};
const ListedVersion kMaps1{"1", {{"Maps/maps.rb", "maps 1"}}};
// The "Data" mark sets this mod apart: mods.updates leaves it out, and mods.require answers
// by_hand for it.
const ListedMod kMaps{"maps", "Maps", "Data", {kMaps2, kMaps1}};

class UpdatesTopicsTest : public ModsTopicsFixture {
protected:
    void SetUp() override {
        CacheList({kTidy, kCore, kMaps});
        Make(context_);
    }

    RubyRef Updates(const RubyRef& request) { return Call(context_, "mods.updates", request); }
    RubyRef Require(const RubyRef& request) { return Call(context_, "mods.require", request); }

    // The log lines about needs.
    Lines Needs() const {
        Lines needs;
        for (const std::string& line : log_.Lines()) {
            // The spaces on both sides keep out lines that merely contain the letters, and the
            // lines stay in the order they were logged.
            if (line.find(" needs ") != std::string::npos) {
                needs.push_back(line);
            }
        }
        return needs;
    }
};

RubyRef Row(const char* id, const char* name, const char* folder, const char* installed, const char* latest,
            bool framework) {
    return Hash({{"id", id},
                 {"name", name},
                 {"folder", folder},
                 {"installed", installed},
                 {"latest", latest},
                 {"framework", framework}});
}

TEST_F(UpdatesTopicsTest, UpdatesListTheLibraryFirstAndLeaveDataModsOut) {
    Install(kTidy10);
    Install(kCore1);
    Install(kMaps1);
    // No round can start, so fetching is false and the answer rests on the cached list alone.
    fetch_.starts = false;
    // Nil is accepted as a request without options. Maps 1 is installed while 2 is listed, yet it
    // has no row because it is a data mod.
    EXPECT_EQ(Updates(RubyNil::Value()),
              OkEnvelope(Hash({{"fetching", false},
                               {"site", true},
                               {"updates", Array({Row("site:quillwork", "Zed Core", "Quillwork", "1.0", "2.0", true),
                                                  Row("site:tidy-ui", "Tidy UI", "Tidy", "1.0", "1.1", false)})}})));
    // Tidy now has the newest listed version, so its row goes and only the framework's remains.
    Install(kTidy11);
    const RubyRef after = Updates(Hash({}));
    EXPECT_EQ(after->AsHash()["value"]->AsHash()["updates"]->AsArray().Count(), 1u);
}

TEST_F(UpdatesTopicsTest, FetchAgainStartsOneRoundPerHalfHour) {
    fetch_.list = SiteListOf({kTidy});
    // Nothing is installed, so there are no updates to show. The request still starts the first
    // round although its fetch is false.
    EXPECT_EQ(Updates(Hash({{"fetch", false}})), OkEnvelope(Hash({{"fetching", false}, {"site", true},
                                                                  {"updates", Array({})}})));
    // That call's first round of the process has ended.
    EXPECT_EQ(fetch_.fetch.Rounds(), 1);
    // The clock counts milliseconds. One minute after the first round is too soon, so neither
    // request starts another.
    fetch_.now += 60000;
    Updates(Hash({{"fetch", true}}));
    Updates(Hash({{"fetch", true}}));
    EXPECT_EQ(fetch_.fetch.Rounds(), 1);
    // Now 31 minutes have passed since the first round. The first request starts the second round,
    // and the one right after it falls inside the new half hour.
    fetch_.now += 30 * 60000;
    Updates(Hash({{"fetch", true}}));
    Updates(Hash({{"fetch", true}}));
    EXPECT_EQ(fetch_.fetch.Rounds(), 2);
    Lines again;
    for (const std::string& line : log_.Lines()) {
        if (line == "fetching the mod lists again for their updates") {
            again.push_back(line);
        }
    }
    // Only the repeated round is logged this way; the first round of the process and the requests
    // that came too early leave no such line.
    EXPECT_EQ(again.size(), 1u);

    // The held round does not end by itself, so this reply is made while it runs and must say
    // fetching true.
    fetch_.hold = true;
    fetch_.now += 31 * 60000;
    EXPECT_EQ(Updates(Hash({{"fetch", true}}))->AsHash()["value"]->AsHash()["fetching"], RubyRef(true));
    fetch_.held();
}

TEST_F(UpdatesTopicsTest, AFetchThatIsNoFlagFailsTheRequest) {
    // The 1 is not taken as true: a flag has to be a real boolean. Both requests fail before even
    // the first round starts.
    EXPECT_EQ(Updates(Hash({{"fetch", 1}})), ErrorEnvelope("bad_request", "Expected true or false, found an Integer."));
    EXPECT_EQ(Updates(Array({})), ErrorEnvelope("bad_request", "Expected a Hash, found an Array."));
    EXPECT_EQ(fetch_.fetch.Rounds(), 0);
}

// The id and both versions are taken as RubyRef because each of them can be nil as well as text.
RubyRef Verdict(const char* state, RubyRef id, const char* name, RubyRef installed, RubyRef offered,
                bool framework) {
    return OkEnvelope(Hash({{"state", state},
                            {"id", id},
                            {"name", name},
                            {"installed", installed},
                            {"offered", offered},
                            {"framework", framework}}));
}

TEST_F(UpdatesTopicsTest, RequireTellsHowANeedStandsAndLogsIt) {
    fetch_.starts = false;
    Install(kTidy10);
    const RubyRef nil = RubyNil::Value();
    // Version 1.0 is enough for this need, so the state is current although 1.1 is on offer.
    EXPECT_EQ(Require(Hash({{"name", "site:tidy-ui"}, {"version", "1.0"}})),
              Verdict("current", "site:tidy-ui", "Tidy UI", "1.0", nil, false));
    // The folder name finds the mod too. With exact set, the offer has to be 1.1 itself.
    EXPECT_EQ(Require(Hash({{"name", "Tidy"}, {"version", "1.1"}, {"exact", true}})),
              Verdict("update", "site:tidy-ui", "Tidy UI", "1.0", "1.1", false));
    // "tidy_ui" still matches, and have overrides the installed version: 0.5 counts instead of
    // 1.0, so an update is needed. The offer is the newest version, 1.1, not the 1.0 asked for.
    EXPECT_EQ(Require(Hash({{"name", "tidy_ui"}, {"version", "1.0"}, {"have", "0.5"}})),
              Verdict("update", "site:tidy-ui", "Tidy UI", "0.5", "1.1", false));
    // The newest listed version is 2.0, below the 3 needed, so nothing is offered although the mod
    // is known.
    EXPECT_EQ(Require(Hash({{"name", "quillwork"}, {"version", "3"}})),
              Verdict("unavailable", "site:quillwork", "Zed Core", nil, nil, true));
    // A nil have counts as not given, and Maps is not installed, so the installed version is nil.
    EXPECT_EQ(Require(Hash({{"name", "maps"}, {"version", "2"}, {"exact", false}, {"have", nil}})),
              Verdict("by_hand", "site:maps", "Maps", nil, "2", false));
    // No mod matches, so the id is nil and the name is the one that was asked for.
    EXPECT_EQ(Require(Hash({{"name", "Nobody"}, {"version", "0.7.0"}})),
              Verdict("unavailable", nil, "Nobody", nil, nil, false));
    // Each line begins with the name as the request gave it, not the id it was resolved to.
    // "exactly" appears for an exact need, and a nil installed version is written as an unknown
    // one.
    EXPECT_EQ(Needs(), (Lines{"site:tidy-ui needs 1.0: current, 1.0 installed",
                              "Tidy needs exactly 1.1: update, 1.0 installed, 1.1 offered",
                              "tidy_ui needs 1.0: update, 0.5 installed, 1.1 offered",
                              "quillwork needs 3: unavailable, an unknown version installed",
                              "maps needs 2: by_hand, an unknown version installed, 2 offered",
                              "Nobody needs 0.7.0: unavailable, an unknown version installed"}));
}

TEST_F(UpdatesTopicsTest, RequireSaysUnknownForUnavailableWhileARoundRuns) {
    // While a round runs, a missing mod may still turn up in the new list, so the answer is
    // unknown. A need that the cached list can already meet is answered at once, and after held()
    // the same missing mod becomes unavailable.
    fetch_.hold = true;
    EXPECT_EQ(Require(Hash({{"name", "Nobody"}, {"version", "1"}})),
              Verdict("unknown", RubyNil::Value(), "Nobody", RubyNil::Value(), RubyNil::Value(), false));
    EXPECT_EQ(Require(Hash({{"name", "tidy-ui"}, {"version", "1"}})),
              Verdict("update", "site:tidy-ui", "Tidy UI", RubyNil::Value(), "1.1", false));
    EXPECT_EQ(Needs().front(), "Nobody needs 1: unknown, an unknown version installed");
    fetch_.held();
    EXPECT_EQ(Require(Hash({{"name", "Nobody"}, {"version", "1"}})),
              Verdict("unavailable", RubyNil::Value(), "Nobody", RubyNil::Value(), RubyNil::Value(), false));
}

struct Refused {
    // This becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    RubyRef request;
    std::string text;
};

// The parameter interface is added separately because UpdatesTopicsTest is already a complete
// fixture, and TestWithParam would bring in a second testing::Test base.
class RequireRefusal : public UpdatesTopicsTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(RequireRefusal, FailsTheRequestBeforeAnythingStarts) {
    // The request is checked before anything else happens: a refused one starts no round and logs
    // no need.
    EXPECT_EQ(Require(GetParam().request), ErrorEnvelope("bad_request", GetParam().text));
    EXPECT_EQ(fetch_.fetch.Rounds(), 0);
    EXPECT_EQ(Needs(), Lines{});
}

const std::string kNeed = "A need names a mod and a version such as 0.7.0.";

// A version is made of dotted numbers: a suffix, a fifth part or a part of ten digits is refused
// with the same text as a missing name. Values of the wrong kind get the general text about kinds
// instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequireRefusal,
    ::testing::Values(Refused{"Nil", RubyNil::Value(), "Expected a Hash, found nil."},
                      Refused{"NoName", Hash({{"version", "1"}}), kNeed},
                      Refused{"EmptyName", Hash({{"name", ""}, {"version", "1"}}), kNeed},
                      Refused{"NoVersion", Hash({{"name", "a"}}), kNeed},
                      Refused{"BetaVersion", Hash({{"name", "a"}, {"version", "0.7.0-beta"}}), kNeed},
                      Refused{"FiveParts", Hash({{"name", "a"}, {"version", "1.2.3.4.5"}}), kNeed},
                      Refused{"TenDigits", Hash({{"name", "a"}, {"version", "1234567890"}}), kNeed},
                      Refused{"NameNoText", Hash({{"name", 5}, {"version", "1"}}),
                              "Expected a String, found an Integer."},
                      Refused{"ExactNoFlag", Hash({{"name", "a"}, {"version", "1"}, {"exact", "yes"}}),
                              "Expected true or false, found a String."},
                      Refused{"HaveNoText", Hash({{"name", "a"}, {"version", "1"}, {"have", Array({})}}),
                              "Expected a String, found an Array."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qw::test
