/*
 * Checks that FilePath::lastComponent finds the last name in a path from its text.
 */
#include "common/FilePath.h"

#include <gtest/gtest.h>

#include <string>

namespace vantu::common {
namespace {

// Trailing slashes go first, so "folder//" gives "folder". Text made only of slashes gives one
// "/", and ".." comes back unchanged rather than being resolved.
TEST(FilePath, LastComponentIgnoresTrailingSeparators) {
    struct Case {
        std::string name;
        std::string last;
    } cases[] = {
        {"archive.zip", "archive.zip"},
        {"reports/2024/summary.pdf", "summary.pdf"},
        {"../../.ssh/authorized_keys", "authorized_keys"},
        {"/etc/passwd", "passwd"},
        {"folder/", "folder"},
        {"folder//", "folder"},
        {"a//b.txt", "b.txt"},
        {"/", "/"},
        {"///", "/"},
        {"", ""},
        {"..", ".."},
        {"nice name.bin", "nice name.bin"},
    };
    for (const auto& c : cases) EXPECT_EQ(FilePath::lastComponent(c.name), c.last) << c.name;
}

}  // namespace
}  // namespace vantu::common
