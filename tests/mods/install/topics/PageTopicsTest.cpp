/*
 * Sends mods.page and mods.restart requests through a real context whose opener and restart are
 * replaced by functions that record their calls. SetUp writes the cached mod and collection lists
 * that ids are looked up in. Each test then compares three things: the reply, what was recorded,
 * and the last log line, which carries the reason when something was refused.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "mods/install/topics/ModsSite.h"
#include "mods/install/topics/ModsTopics.h"
#include "mods/install/topics/SystemBrowser.h"
#include "mods/site/SiteDownload.h"
#include "runtime/Platforms.h"
#include "support/Values.h"

namespace qw::test {
namespace {

using Lines = std::vector<std::string>;
using nlohmann::json;

// The website's own host, where mod pages are.
std::string Site() {
    std::string site = SiteDownload::Website()->Text();
    // Trailing slashes go, so that Site() + "/mods/tidy" has exactly one slash at the join.
    while (site.ends_with('/')) {
        site.pop_back();
    }
    return site;
}

// A context whose page opener and restart record what they were asked.
class PageTopicsTest : public ModsTopicsFixture {
protected:
    // The two functions capture the fixture and read restart_starts_ and open_failure_ when they
    // are called, so a test can change either after SetUp. The lists are written after
    // registration, which works because they are read when a request needs them.
    void SetUp() override {
        topics_ = std::make_shared<ModsTopics>(ModsTopics::Services{
            .game = Game(),
            .fetch = &fetch_.fetch,
            .framework = "1.4.0",
            .restart =
                [this](const std::optional<std::string>& action) {
                    // The call is recorded even when the answer will be false, so a restart that
                    // fails to start still shows up here.
                    restarts_.push_back(action);
                    return restart_starts_;
                },
            .open_url =
                [this](const std::string& url) {
                    // Throwing comes before recording, so opened_ holds only addresses that were
                    // really handed over.
                    if (open_failure_) {
                        throw SystemBrowser::OpenFailure(*open_failure_);
                    }
                    opened_.push_back(url);
                },
        });
        ModsTopics::RegisterOn(topics_, context_);
        // Tidy with a page and two links; Maps on another host; Far only for other platforms.
        json list = json::parse(SiteListOf({{"tidy", "Tidy UI", "", {{"1.0", {{"Tidy/main.rb", "t"}}}}},
                                            {"maps", "Maps", "", {{"1", {{"Maps/m.rb", "m"}}}}},
                                            {"plain", "Plain", "", {{"1", {{"Plain/p.rb", "p"}}}}}}));
        // The third mod, plain, gets no page, for the case of a listed mod without one.
        list["mods"][0]["page"] = Site() + "/mods/tidy";
        list["mods"][0]["links"] = {{"source", "https://code.example.com/tidy"},
                                    {"donation", "https://give.example.com/tidy"}};
        list["mods"][1]["page"] = "https://elsewhere.example.com/maps";
        list["mods"][1]["links"] = json::object();
        // Assigning json copies the whole entry, so the changes below leave Tidy as it is.
        json distant = list["mods"][0];
        distant["slug"] = "far";
        distant["name"] = "Far";
        // The host is the website's own and only the scheme is wrong, so this page is refused for
        // being http.
        distant["page"] = "http://" + SiteDownload::Website()->Host() + "/mods/far";
        distant["links"] = {{"support", "https://help.example.com/far"}};
        // The package gets the platform this build does not use: "android" where the build's own
        // is "pc", otherwise "pc". Far is therefore listed but cannot be installed here.
        distant["versions"][0]["packages"][0]["platform"] = Platforms::Package() == "pc" ? "android" : "pc";
        list["mods"].push_back(distant);
        tree_.File("Patch/Quillwork/Cache/site.json", list.dump());
        tree_.File("Patch/Quillwork/Cache/collections.json",
                   json{{"collections", json::array({{{"slug", "starter"}, {"name", "Starter"},
                                                      {"page", Site() + "/collections/starter"},
                                                      {"mods", json::array()}},
                                                     {{"slug", "bare"}, {"name", "Bare"},
                                                      {"mods", json::array()}}})}}
                       .dump());
    }

    // Without a link the key is left out of the request altogether, which asks for the page
    // itself.
    RubyRef Page(const std::string& id, const std::optional<std::string>& link = std::nullopt) {
        auto request = RubyHash::Make();
        request->Add("id", RubyString::Utf8(id));
        if (link) {
            request->Add("link", RubyString::Utf8(*link));
        }
        return Call(context_, "mods.page", request);
    }

    // Keys are added only for values that are given, so a value can be sent without its action.
    RubyRef Restart(const std::optional<std::string>& action, const std::optional<std::string>& value) {
        auto request = RubyHash::Make();
        if (action) {
            request->Add("action", RubyString::Utf8(*action));
        }
        if (value) {
            request->Add("value", RubyString::Utf8(*value));
        }
        return Call(context_, "mods.restart", request);
    }

    std::shared_ptr<ModsTopics> topics_;
    // An entry without a value is a restart that was asked for with no action, which differs from
    // an empty list, where no restart was asked for.
    std::vector<std::optional<std::string>> restarts_;
    // False plays a restart that was accepted but could not be started.
    bool restart_starts_ = true;
    std::vector<std::string> opened_;
    // When set, the opener throws with this text instead of opening.
    std::optional<std::string> open_failure_;
};

// Not opening is a normal answer, so even false comes in an ok envelope and not in an error.
RubyRef Opened(bool opened) {
    return OkEnvelope(Hash({{"opened", opened}}));
}

TEST_F(PageTopicsTest, PagesAndLinksOpenOrAreRefusedWithTheirReason) {
    struct Row {
        std::string id;
        std::optional<std::string> link;
        std::optional<std::string> opens;
        std::string logged;
    };
    // A page must be on the website, while a link may lead to any of the hosts listed for the mod.
    // Far is found although it is for another platform: its support link opens and its http page
    // does not. An unknown id is answered like a listed one that lacks the page or link.
    const std::vector<Row> rows = {
        {"site:tidy", std::nullopt, Site() + "/mods/tidy", "opened " + Site() + "/mods/tidy"},
        {"site:tidy", "source", "https://code.example.com/tidy", "opened https://code.example.com/tidy"},
        {"site:tidy", "donation", "https://give.example.com/tidy", "opened https://give.example.com/tidy"},
        {"site:tidy", "support", std::nullopt, "did not open the page of site:tidy: it has no support link"},
        {"site:far", "support", "https://help.example.com/far", "opened https://help.example.com/far"},
        {"site:far", std::nullopt, std::nullopt,
         "did not open the page of site:far: http://" + SiteDownload::Website()->Host() +
             "/mods/far is not on the website"},
        {"site:maps", std::nullopt, std::nullopt,
         "did not open the page of site:maps: https://elsewhere.example.com/maps is not on the website"},
        {"site:plain", std::nullopt, std::nullopt, "did not open the page of site:plain: it has none"},
        {"site:nobody", std::nullopt, std::nullopt, "did not open the page of site:nobody: it has none"},
        {"site:nobody", "source", std::nullopt, "did not open the page of site:nobody: it has no source link"},
        {"collection:starter", std::nullopt, Site() + "/collections/starter",
         "opened " + Site() + "/collections/starter"},
        {"collection:bare", std::nullopt, std::nullopt, "did not open the page of collection:bare: it has none"},
        {"collection:", std::nullopt, std::nullopt, "did not open the page of collection:: it has none"},
        {"", std::nullopt, std::nullopt, "did not open the page of : it has none"},
    };
    for (const Row& row : rows) {
        // The recorder is emptied for each row, so the comparison sees this request's address and
        // no earlier one.
        opened_.clear();
        const Lines before = log_.Lines();
        EXPECT_EQ(Page(row.id, row.link), Opened(row.opens.has_value())) << row.id;
        EXPECT_EQ(opened_, row.opens ? Lines{*row.opens} : Lines{}) << row.id;
        const Lines after = log_.Lines();
        // back() on an empty vector is undefined, so the test stops here if nothing was logged.
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.back(), row.logged) << row.id;
    }
}

TEST_F(PageTopicsTest, AnOpenerThatFailsAnswersNotOpened) {
    // The opener's exception must not escape the request: the caller hears opened false, and the
    // reason goes to the log.
    open_failure_ = "no browser here";
    EXPECT_EQ(Page("site:tidy"), Opened(false));
    EXPECT_EQ(log_.Lines().back(), "could not open " + Site() + "/mods/tidy: no browser here");
}

TEST_F(PageTopicsTest, ValuesOfTheWrongKindFailTheRequest) {
    // A wrong kind is a fault of the request, so it gets bad_request and not opened false. The
    // last check covers all three requests: none may reach the opener.
    for (const RubyRef& request : {Hash({{"id", 7}}), Hash({{"id", "site:tidy"}, {"link", true}})}) {
        EXPECT_EQ(Call(context_, "mods.page", request)->AsHash()["error"]->AsText(), "bad_request");
    }
    EXPECT_EQ(Call(context_, "mods.page", RubyNil::Value())->AsHash()["text"]->AsText(),
              "Expected a Hash, found nil.");
    EXPECT_TRUE(opened_.empty());
}

TEST_F(PageTopicsTest, RestartsGiveTheActionOrTheRefusal) {
    struct Row {
        std::optional<std::string> action;
        std::optional<std::string> value;
        std::optional<std::string> refused;
        std::optional<std::string> started_with;
    };
    // Action and value are joined with a colon, and a colon inside the value stays: "install.done"
    // and "a:b" give "install.done:a:b". A value of 1025 letters is one over the limit. A value
    // alone and an action with a capital are refused too.
    const std::vector<Row> rows = {
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"install.done", "a:b", std::nullopt, "install.done:a:b"},
        {std::nullopt, "x", "A value needs an action.", std::nullopt},
        {"Install", std::nullopt, "Install is no action name.", std::nullopt},
        {"v", std::string(1025, 'v'), "The value of v is longer than 1024 letters or holds a null.", std::nullopt},
    };
    for (const Row& row : rows) {
        restarts_.clear();
        const RubyRef reply = Restart(row.action, row.value);
        // A refusal has started false and its reason as text; an accepted restart has started true
        // and refused nil.
        const RubyRef expected = OkEnvelope(Hash({{"started", !row.refused},
                                                  {"refused", row.refused ? RubyRef(RubyString::Utf8(*row.refused))
                                                                          : RubyNil::Value()}}));
        EXPECT_EQ(reply, expected) << row.action.value_or("(none)");
        // A refused request must stop before the restart function, so nothing may be recorded.
        if (row.refused) {
            EXPECT_TRUE(restarts_.empty());
            EXPECT_EQ(log_.Lines().back(), "did not restart the game: " + *row.refused);
        } else {
            // Exactly one call is expected. For the first row that is one entry without a value.
            EXPECT_EQ(restarts_, std::vector<std::optional<std::string>>{row.started_with});
        }
    }
    // Here the request is valid but the restart does not start: started is false and refused stays
    // nil, which lets a caller tell this from a refusal.
    restart_starts_ = false;
    EXPECT_EQ(Restart("go", std::nullopt),
              OkEnvelope(Hash({{"started", false}, {"refused", RubyNil::Value()}})));
    EXPECT_EQ(Call(context_, "mods.restart", Hash({{"action", 5}}))->AsHash()["error"]->AsText(),
              "bad_request");
}

}  // namespace
}  // namespace qw::test
