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
    EXPECT_EQ(parentFolder("/home/t/"), "/home/t");
}

} // namespace
} // namespace tarvik::platform
