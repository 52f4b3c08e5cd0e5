#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/Configuration.h"

namespace vantu::navigation::test {

inline constexpr const char* kTestOrigin = "https://workspace.vantu.example/";

// A known configuration, independent of the values the build was configured with.
inline common::Configuration testConfiguration(std::string origin = kTestOrigin) {
    common::Configuration config;
    config.workspaceOrigin = std::move(origin);
    config.authenticationHosts = {"auth.signin.example", "login.signin.example", "accounts.signin.example",
                                  "id.signin.example"};
    config.searchEndpoint = "https://search.vantu.example/search";
    config.referenceSites = {{"Film & motion", "filmgrab.example", "https://filmgrab.example/"}};
    return config;
}

inline void installTestConfiguration(std::string origin = kTestOrigin) {
    auto problem = common::installConfiguration(testConfiguration(std::move(origin)));
    ASSERT_FALSE(problem.has_value()) << *problem;
}

// Every test starts from the known configuration, whatever an earlier test installed.
class PolicyTest : public ::testing::Test {
protected:
    void SetUp() override { installTestConfiguration(); }
};

}  // namespace vantu::navigation::test
