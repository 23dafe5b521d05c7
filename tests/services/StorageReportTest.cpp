/*
 * Checks the bucket enumeration and the report's helpers on values built by hand, with no file
 * system involved. The first test fixes the raw-value order and round trip and a few display
 * attributes. The others cover the sum of all totals, the ordering of non-empty buckets, the
 * direct children of a folder among its subfolder sums, and how single-child chains collapse.
 */
#include "services/StorageReport.h"

#include <gtest/gtest.h>

namespace tarvik::services {
namespace {

using Child = StorageReport::Child;
using Usage = StorageReport::SubfolderUsage;

TEST(StorageBucket, RawValuesRoundTripInDeclarationOrder) {
    std::vector<std::string> names;
    for (const StorageBucket bucket : allStorageBuckets()) {
        names.emplace_back(rawValue(bucket));
        // The expected list below fixes the order allStorageBuckets gives, and "Apps" returning
        // nullopt shows raw values are matched case-sensitively.
        EXPECT_EQ(storageBucketFromRawValue(rawValue(bucket)), bucket);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"apps", "developer", "photos", "videos", "music",
                                               "documents", "archives", "deviceBackups", "mail",
                                               "appData", "trash", "other"}));
    EXPECT_EQ(storageBucketFromRawValue("Apps"), std::nullopt);
    EXPECT_EQ(title(StorageBucket::music), "Music & Audio");
    EXPECT_EQ(color(StorageBucket::mail), (Rgb{0, 144, 255}));
    EXPECT_EQ(systemImage(StorageBucket::deviceBackups), "ipad.and.iphone");
}

TEST(StorageReport, MeasuredSumsEveryTotalAndSortedBucketsKeepOnlyNonEmptyOnes) {
    StorageReport report;
    EXPECT_EQ(report.measured(), 0);
    EXPECT_TRUE(report.sortedBuckets().empty());
    // The zero trash total is added to the sum but left out of sortedBuckets; videos and photos
    // tie at 7, and the expected order puts photos first, as they stand in the declaration list
    // above.
    report.totals = {{StorageBucket::videos, 7},
                     {StorageBucket::trash, 0},
                     {StorageBucket::photos, 7},
                     {StorageBucket::other, 9}};
    EXPECT_EQ(report.measured(), 23);
    EXPECT_EQ(report.sortedBuckets(), (std::vector<BucketBytes>{{StorageBucket::other, 9},
                                                                {StorageBucket::photos, 7},
                                                                {StorageBucket::videos, 7}}));
}

TEST(StorageReport, ChildrenAreTheDirectSubfoldersLargestFirst) {
    StorageReport::FolderUsage usage;
    usage.path = "/h/Pictures";
    // Only paths exactly one level below the asked folder count: "/h/Pictures/b/c" is a
    // grandchild, and "/h/Other/d" belongs to "/h/Other".
    usage.subfolders = {{"/h/Pictures/a", {5, 1}},
                        {"/h/Pictures/b", {9, 2}},
                        {"/h/Pictures/b/c", {9, 2}},
                        {"/h/Other/d", {1, 1}}};
    EXPECT_EQ(usage.children("/h/Pictures"),
              (std::vector<Child>{{"/h/Pictures/b", {9, 2}}, {"/h/Pictures/a", {5, 1}}}));
    EXPECT_EQ(usage.children("/h/Other"), (std::vector<Child>{{"/h/Other/d", {1, 1}}}))
        << "a path that is not a key still has its counted children";
    EXPECT_TRUE(usage.children("/h/Pictures/a").empty());
}

TEST(StorageReport, CollapsingFollowsChainsThatHoldAllTheBytes) {
    StorageReport::FolderUsage usage;
    // "/a/b" goes down two links because each holds one child with the same 10 bytes; "/x/y" stops
    // because its child holds 8 of 10, and "/m/n" because it has two children.
    usage.subfolders = {{"/a/b", {10, 3}},  {"/a/b/c", {10, 3}}, {"/a/b/c/d", {10, 3}},
                        {"/x/y", {10, 3}},  {"/x/y/z", {8, 2}},  {"/m/n", {10, 3}},
                        {"/m/n/o", {5, 1}}, {"/m/n/p", {5, 2}}};
    EXPECT_EQ(usage.collapsed("/a/b"), "/a/b/c/d");
    EXPECT_EQ(usage.collapsed("/x/y"), "/x/y") << "the folder holds more than its child";
    EXPECT_EQ(usage.collapsed("/m/n"), "/m/n") << "two children";
    EXPECT_EQ(usage.collapsed("/a"), "/a") << "not a key";
}

} // namespace
} // namespace tarvik::services
