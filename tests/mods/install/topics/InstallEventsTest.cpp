#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mods/install/package/ModInstall.h"
#include "mods/install/topics/ModsSite.h"
#include "support/Values.h"

namespace qw::test {
namespace {

// Events of one drain as "topic payload" texts.
using Told = std::vector<std::string>;

BrowsedMod Named(const std::string& slug, const std::string& name) {
    BrowsedMod mod;
    mod.id = "site:" + slug;
    mod.name = name;
    mod.folder = name;
    mod.install.key = mod.id;
    mod.install.name = name;
    mod.install.version = "1.0";
    return mod;
}

// The install job's record turned into events, with a job whose thread the test plays: a started job
// waits in `held_`, and the test reports and finishes it as the job's thread would.
class InstallEventsTest : public ModsTopicsFixture {
protected:
    std::shared_ptr<ModsTopics> MakeWithJob(BridgeContext& context) {
        auto topics = std::make_shared<ModsTopics>(ModsTopics::Services{
            .game = Game(), .fetch = &fetch_.fetch, .framework = "1.4.0", .install = &job_});
        ModsTopics::RegisterOn(topics, context);
        return topics;
    }

    Told DrainOf(BridgeContext& context) {
        Told told;
        const RubyRef events = Drain(context, ++frame_);
        if (events->IsNil()) {
            return told;
        }
        for (const RubyRef& event : events->As<RubyArray>("an Array")) {
            const RubyArray& pair = event->As<RubyArray>("an Array");
            std::string text;
            pair[1]->AppendText(text);
            told.push_back(pair[0]->AsText() + " " + text);
        }
        return told;
    }

    void StartTwo() {
        ASSERT_EQ(job_.Start({Named("a", "Alpha"), Named("b", "Beta")}, Game(), {}), std::nullopt);
    }

    std::int64_t frame_ = 0;
    bool starts_ = true;
    std::function<void()> held_;
    ModInstall job_{
        [](const BrowsedMod&) -> std::string { throw std::logic_error("not downloaded in this test"); },
        [this](std::function<void()> work) {
            held_ = std::move(work);
            return starts_;
        }};
};

TEST_F(InstallEventsTest, AJobIsToldWhileItRunsThenOnceWhenItEnds) {
    MakeWithJob(context_);
    EXPECT_EQ(DrainOf(context_), Told{});

    StartTwo();
    EXPECT_EQ(DrainOf(context_), Told{R"(mods.installing {"done"=>0, "total"=>2, "mod"=>"Alpha"})"});
    // The job's first report changes nothing the scripts see.
    job_.Report(0, "Alpha");
    EXPECT_EQ(DrainOf(context_), Told{});
    // Two steps between drains: only the newer is told.
    job_.Report(1, "Beta");
    job_.Report(2, std::nullopt);
    EXPECT_EQ(DrainOf(context_), Told{R"(mods.installing {"done"=>2, "total"=>2, "mod"=>nil})"});

    job_.Finish(MakeRecordList(std::vector<std::string>{"Alpha", "Beta"}), std::nullopt, std::nullopt);
    EXPECT_EQ(DrainOf(context_),
              Told{R"(mods.installed {"installed"=>["Alpha", "Beta"], "mod"=>nil, "error"=>nil})"});
    EXPECT_EQ(DrainOf(context_), Told{});
    EXPECT_EQ(DrainOf(context_), Told{});
}

TEST_F(InstallEventsTest, AJobThatBeginsAndEndsBetweenTwoDrainsIsToldOnceAsEnded) {
    MakeWithJob(context_);
    StartTwo();
    job_.Report(1, "Beta");
    job_.Finish(EmptyRecordList<std::string>(), "Beta", "The website answered 404.");
    EXPECT_EQ(
        DrainOf(context_),
        Told{R"(mods.installed {"installed"=>[], "mod"=>"Beta", "error"=>"The website answered 404."})"});

    // The next job's whole life between two drains again: its round tells it apart from the last.
    StartTwo();
    job_.Finish(EmptyRecordList<std::string>(), "Alpha", "Alpha lacks a.rb.");
    EXPECT_EQ(DrainOf(context_),
              Told{R"(mods.installed {"installed"=>[], "mod"=>"Alpha", "error"=>"Alpha lacks a.rb."})"});
    EXPECT_EQ(DrainOf(context_), Told{});
}

TEST_F(InstallEventsTest, AStartThatCannotStartTellsNothing) {
    MakeWithJob(context_);
    StartTwo();
    job_.Finish(MakeRecordList(std::vector<std::string>{"Alpha", "Beta"}), std::nullopt, std::nullopt);
    ASSERT_EQ(DrainOf(context_).size(), 1u);

    starts_ = false;
    EXPECT_EQ(job_.Start({Named("c", "Gamma")}, Game(), {}), std::string(ModInstall::NotStartedText));
    EXPECT_EQ(DrainOf(context_), Told{});
}

TEST_F(InstallEventsTest, EachContextIsToldOfTheJobOnItsOwn) {
    MakeWithJob(context_);
    StartTwo();
    EXPECT_EQ(DrainOf(context_).size(), 1u);
    job_.Finish(MakeRecordList(std::vector<std::string>{"Alpha", "Beta"}), std::nullopt, std::nullopt);

    // A context opened after the job ended hears of it once at its first drain, as does the old one.
    BridgeContext later(2, std::make_shared<RecordingLog>(), 1024);
    MakeWithJob(later);
    const Told ended{R"(mods.installed {"installed"=>["Alpha", "Beta"], "mod"=>nil, "error"=>nil})"};
    EXPECT_EQ(DrainOf(later), ended);
    EXPECT_EQ(DrainOf(later), Told{});
    EXPECT_EQ(DrainOf(context_), ended);

    // One opened while a job runs hears where it stands.
    StartTwo();
    job_.Report(1, "Beta");
    BridgeContext running(3, std::make_shared<RecordingLog>(), 1024);
    MakeWithJob(running);
    EXPECT_EQ(DrainOf(running), Told{R"(mods.installing {"done"=>1, "total"=>2, "mod"=>"Beta"})"});
}

}  // namespace
}  // namespace qw::test
