/*
 * Writes small key files into the temporary folder, reads each with readLaunchKeyFile into a fresh
 * LaunchOptions and checks the configuration inside it. The reader returns an optional that is
 * empty on success, so each test asserts that before it looks at any value. One test sets the
 * optional keys and expects their values, the other leaves them out and expects the built-in ones.
 */
#include "gtk/app/LaunchOptions.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <string>

namespace vantu::gtkui {
namespace {

// A development key file written for one test and removed afterwards.
class KeyFile {
public:
    explicit KeyFile(const std::string& text) {
        char* name = nullptr;
        // GLib fills in the XXXXXX, creates the file and hands back an open descriptor and an
        // allocated name. The name is copied before it is freed, and the descriptor is closed
        // because the text is written by path.
        int fd = g_file_open_tmp("vantu-launch-XXXXXX.ini", &name, nullptr);
        path = name;
        g_free(name);
        g_close(fd, nullptr);
        g_file_set_contents(path.c_str(), text.c_str(), static_cast<gssize>(text.size()), nullptr);
    }
    ~KeyFile() { g_remove(path.c_str()); }
    std::string path;
};

TEST(LaunchOptions, TheKeyFileReplacesTheSearchEndpointAndTheReferenceSites) {
    // Entries are separated by semicolons and their group, title and address by bars. Of the three
    // entries here the middle one has no bars and is dropped, so two remain and "Colour" moves up
    // to index 1.
    KeyFile file(
        "[Workspace]\n"
        "origin=https://127.0.0.1:4443/\n"
        "search-endpoint=https://localhost:4443/demo/search\n"
        "reference-sites=Film & motion|Shot studies|https://localhost:4443/demo/references/shot-studies;"
        "not an entry;Visual design|Colour|https://localhost:4443/demo/references/colour\n");
    LaunchOptions options;
    ASSERT_FALSE(readLaunchKeyFile(file.path, options).has_value());
    const auto& config = options.configuration;
    EXPECT_EQ(config.searchEndpoint, "https://localhost:4443/demo/search");
    ASSERT_EQ(config.referenceSites.size(), 2u);
    EXPECT_EQ(config.referenceSites[0].group, "Film & motion");
    EXPECT_EQ(config.referenceSites[0].title, "Shot studies");
    EXPECT_EQ(config.referenceSites[0].url, "https://localhost:4443/demo/references/shot-studies");
    EXPECT_EQ(config.referenceSites[1].title, "Colour");
}

TEST(LaunchOptions, WithoutTheKeysTheBuiltInValuesStay) {
    KeyFile file("[Workspace]\norigin=https://127.0.0.1:4443/\n");
    LaunchOptions options;
    ASSERT_FALSE(readLaunchKeyFile(file.path, options).has_value());
    const auto builtIn = common::Configuration::builtIn();
    EXPECT_EQ(options.configuration.searchEndpoint, builtIn.searchEndpoint);
    ASSERT_EQ(options.configuration.referenceSites.size(), builtIn.referenceSites.size());
    EXPECT_EQ(options.configuration.referenceSites.front().url, builtIn.referenceSites.front().url);
}

}  // namespace
}  // namespace vantu::gtkui
