#include "model/PropertyList.h"

#include "platform/SafeFile.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

namespace tarvik::model {
namespace {

const char* kInfo = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>com.example.reader</string>
  <key>CFBundleShortVersionString</key><string>2.1</string>
  <key>Count</key><integer>7</integer>
  <key>Enabled</key><true/>
  <key>Tags</key><array><string>a</string><string>b</string></array>
  <key>Created</key><date>2024-05-01T10:00:00Z</date>
</dict></plist>)";

// The same dictionary {"CFBundleIdentifier": "com.example.bin"} as a binary property list.
const unsigned char kBinary[] = {
    0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x5f, 0x10, 0x12, 0x43,
    0x46, 0x42, 0x75, 0x6e, 0x64, 0x6c, 0x65, 0x49, 0x64, 0x65, 0x6e, 0x74, 0x69, 0x66, 0x69,
    0x65, 0x72, 0x5f, 0x10, 0x0f, 0x63, 0x6f, 0x6d, 0x2e, 0x65, 0x78, 0x61, 0x6d, 0x70, 0x6c,
    0x65, 0x2e, 0x62, 0x69, 0x6e, 0x08, 0x0b, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x32};

TEST(PropertyList, ReadsXmlWithStrictTypes) {
    const auto list = PropertyList::parse(kInfo);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->stringAt("CFBundleIdentifier"), "com.example.reader");
    EXPECT_EQ((*list)["Count"]->integer(), 7);
    EXPECT_FALSE((*list)["Count"]->string().has_value()); // a number is not text
    EXPECT_EQ((*list)["Enabled"]->boolean(), true);
    ASSERT_NE((*list)["Tags"]->array(), nullptr);
    EXPECT_EQ((*list)["Tags"]->array()->size(), 2u);
    ASSERT_TRUE((*list)["Created"]->date().has_value());
    EXPECT_NEAR((*list)["Created"]->date()->secondsSince2001, 736250400.0, 1.0);
    EXPECT_EQ((*list)["Missing"], nullptr);
    EXPECT_FALSE(PropertyList::parse("not a plist").has_value());
    EXPECT_FALSE(PropertyList::parse("").has_value());
}

TEST(PropertyList, ReadsBinaryFromFilesButNotThroughLinksOrFifos) {
    testing::FixtureTree tree;
    tree.fileWithContent("Info.plist",
                         std::string(reinterpret_cast<const char*>(kBinary), sizeof kBinary));
    const auto list = PropertyList::read(tree.path("Info.plist"));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->stringAt("CFBundleIdentifier"), "com.example.bin");

    tree.symlink("Info.plist", "Linked.plist");
    EXPECT_FALSE(PropertyList::read(tree.path("Linked.plist")).has_value());
    tree.fifo("Fifo.plist");
    EXPECT_FALSE(PropertyList::read(tree.path("Fifo.plist")).has_value()); // returns, no hang
    tree.file("Huge.plist", 5 * 1024 * 1024, testing::Allocation::sparse);
    EXPECT_FALSE(platform::readSmallFile(tree.path("Huge.plist")).has_value());
    EXPECT_TRUE(platform::readSmallFile(tree.path("Huge.plist"), 6 * 1024 * 1024).has_value());
}

} // namespace
} // namespace tarvik::model
