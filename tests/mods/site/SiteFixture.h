#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "mods/site/HttpClient.h"
#include "support/GameFolderFixture.h"
#include "support/TestWebsite.h"

namespace qw::test {

// A test against the process's local mod website: a fresh game folder whose day log the test reads
// back, and the website's answers cleared.
class SiteFixture : public ::testing::Test {
protected:
    SiteFixture() : site_(TestWebsite::Shared()) { site_.Clear(); }

    std::vector<std::string> Logged() const { return log_.Lines(); }

    // The website's address of a target, by the name the library knows it under.
    std::string On(const std::string& target) const { return site_.BaseByName() + target; }

    std::vector<std::string> Targets() const {
        std::vector<std::string> targets;
        for (const auto& request : site_.Requests()) {
            targets.push_back(request.target);
        }
        return targets;
    }

    TestWebsite& site_;
    test::TempTree tree_;
    test::GameLog log_{tree_};
};

}  // namespace qw::test
