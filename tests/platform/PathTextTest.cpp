/*
 * Pins the text-only path helpers. lastComponent takes what follows the last slash, empty after a
 * trailing slash. parentFolder drops that part, keeping "/" for the root and a name without a
 * slash as it is. childPath joins with exactly one slash.
 */
#include "platform/PathText.h"

#include <gtest/gtest.h>

namespace tarvik::platform {
namespace {

TEST(PathText, SplitsAPathAtItsLastSlash) {
    EXPECT_EQ(lastComponent("/home/t/Movie.mkv"), "Movie.mkv");
    EXPECT_EQ(lastComponent("/home"), "home");
    EXPECT_EQ(lastComponent("plain"), "plain");
    EXPECT_EQ(lastComponent("/home/t/"), "");

    EXPECT_EQ(parentFolder("/home/t/Movie.mkv"), "/home/t");
    EXPECT_EQ(parentFolder("/home"), "/");
    EXPECT_EQ(parentFolder("/"), "/");
    EXPECT_EQ(parentFolder("plain"), "plain");
    // A trailing slash gives the folder itself, matching the empty last component above.
    EXPECT_EQ(parentFolder("/home/t/"), "/home/t");
}

TEST(PathText, JoinsANameToAFolderWithOneSlash) {
    EXPECT_EQ(childPath("/home/t", "a b"), "/home/t/a b");
    EXPECT_EQ(childPath("/", "home"), "/home");
    EXPECT_EQ(childPath("/media/usb/", "Moved"), "/media/usb/Moved");
    EXPECT_EQ(childPath("/home/t", "part/inner"), "/home/t/part/inner");
}

} // namespace
} // namespace tarvik::platform
