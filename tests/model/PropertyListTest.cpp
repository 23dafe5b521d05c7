/*
 * Checks PropertyList reading of XML and binary property lists: typed getters that don't convert
 * between kinds, refusal of malformed, over-deep and cyclic input, and reading from disk that
 * turns down links, FIFOs and files over a size cap. Binary inputs come from fixed byte tables or
 * from nestedBinary, which writes the header, one object per level, the offset table and the
 * trailer. The cyclic test patches nestedBinary's output in place. depthOf walks the first element
 * of each array to measure how deep a parsed result goes.
 */
#include "model/PropertyList.h"

#include "platform/SafeFile.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

namespace tarvik::model {
namespace {

// XML fixture holding one value of each kind the first test reads: string, integer, boolean, array
// and date.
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
    // Each getter answers only for its own kind, so integer() on "Count" gives 7 while string()
    // gives nothing.
    EXPECT_FALSE((*list)["Count"]->string().has_value()); // a number is not text
    EXPECT_EQ((*list)["Enabled"]->boolean(), true);
    ASSERT_NE((*list)["Tags"]->array(), nullptr);
    EXPECT_EQ((*list)["Tags"]->array()->size(), 2u);
    ASSERT_TRUE((*list)["Created"]->date().has_value());
    // 2024-05-01T10:00Z is 8521 days after 2001-01-01 (23 years of 365 days, 5 leap days, then 121
    // days to May), so 8521 × 86400 + 10 × 3600 = 736250400 seconds.
    EXPECT_NEAR((*list)["Created"]->date()->secondsSince2001, 736250400.0, 1.0);
    // A missing key gives a null pointer rather than throwing.
    EXPECT_EQ((*list)["Missing"], nullptr);
    // Text that is no property list and empty text both give no list.
    EXPECT_FALSE(PropertyList::parse("not a plist").has_value());
    EXPECT_FALSE(PropertyList::parse("").has_value());
}

TEST(PropertyList, ReadsBinaryFromFilesButNotThroughLinksOrFifos) {
    testing::FixtureTree tree;
    // The table holds zero bytes, so it is copied with an explicit length rather than as a C
    // string.
    tree.fileWithContent("Info.plist",
                         std::string(reinterpret_cast<const char*>(kBinary), sizeof kBinary));
    const auto list = PropertyList::read(tree.path("Info.plist"));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->stringAt("CFBundleIdentifier"), "com.example.bin");

    // The link points at the list that just read well, so the refusal comes from the link itself.
    tree.symlink("Info.plist", "Linked.plist");
    EXPECT_FALSE(PropertyList::read(tree.path("Linked.plist")).has_value());
    tree.fifo("Fifo.plist");
    EXPECT_FALSE(PropertyList::read(tree.path("Fifo.plist")).has_value()); // returns, no hang
    // A 5 MiB sparse file: the default cap of readSmallFile refuses it, and passing a 6 MiB cap
    // reads it, which shows the refusal is about size.
    tree.file("Huge.plist", 5 * 1024 * 1024, testing::Allocation::sparse);
    EXPECT_FALSE(platform::readSmallFile(tree.path("Huge.plist")).has_value());
    EXPECT_TRUE(platform::readSmallFile(tree.path("Huge.plist"), 6 * 1024 * 1024).has_value());
}

// An XML property list of arrays nested depth deep.
std::string nestedXml(std::size_t depth) {
    // The text has no DOCTYPE; depth arrays wrap one string, so depth 0 gives a bare string.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    for (std::size_t level = 0; level < depth; ++level) {
        text += "<array>";
    }
    text += "<string>x</string>";
    for (std::size_t level = 0; level < depth; ++level) {
        text += "</array>";
    }
    return text + "</plist>";
}

// A binary property list whose object i is an array holding object i + 1; the last is empty.
std::string nestedBinary(std::uint32_t depth) {
    std::string bytes = "bplist00";
    std::vector<std::uint32_t> offsets;
    // Appends the low length bytes of value, most significant first; for example 13 with length 4
    // appends 00 00 00 0D.
    const auto bigEndian = [&bytes](std::uint64_t value, int length) {
        for (int shift = (length - 1) * 8; shift >= 0; shift -= 8) {
            bytes += static_cast<char>((value >> shift) & 0xFF);
        }
    };
    // Each object starts 5 bytes after the last, at 8 + 5 × i, and its offset is kept for the
    // offset table.
    for (std::uint32_t object = 0; object < depth; ++object) {
        offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
        if (object + 1 < depth) {
            // 0xA1 is an array of one reference, written in 4 bytes to match the reference size in
            // the trailer; 0xA0 is an empty array.
            bytes += '\xA1';
            bigEndian(object + 1, 4);
        } else {
            bytes += '\xA0';
        }
    }
    const std::size_t table = bytes.size();
    for (const std::uint32_t offset : offsets) {
        bigEndian(offset, 4);
    }
    // The 32-byte trailer: six unused bytes, the two sizes, then object count, top object 0 and
    // where the offset table starts, each as 8 bytes.
    bytes += std::string(6, '\0');
    bytes += '\x04'; // offset size
    bytes += '\x04'; // reference size
    bigEndian(depth, 8);
    bigEndian(0, 8);
    bigEndian(table, 8);
    return bytes;
}

std::size_t depthOf(const PropertyList& list) {
    std::size_t depth = 0;
    const PropertyList* node = &list;
    // Stops at the first node that is no array or is an empty one, so a string leaf and an empty
    // array both end the walk.
    while (node->array() != nullptr && !node->array()->empty()) {
        node = &node->array()->front();
        ++depth;
    }
    return depth;
}

TEST(PropertyList, RefusesNestingTooDeepForTheParserInBothForms) {
    // About 3 MB of XML and 1.8 MB of binary, both below the read cap: before the check they
    // overflowed the stack.
    constexpr std::size_t kHostile = 200'000;
    EXPECT_FALSE(PropertyList::parse(nestedXml(kHostile)).has_value());
    EXPECT_FALSE(PropertyList::parse(nestedBinary(kHostile)).has_value());
    testing::FixtureTree tree;
    // Reading from a file goes through the same depth check as parsing text.
    const std::string path = tree.fileWithContent("Info.plist", nestedBinary(kHostile));
    EXPECT_FALSE(PropertyList::read(path).has_value());

    // Ordinary nesting still reads, in both forms.
    const auto xml = PropertyList::parse(nestedXml(20));
    ASSERT_TRUE(xml.has_value());
    // Twenty arrays each hold something, so all twenty are descended.
    EXPECT_EQ(depthOf(*xml), 20U);
    const auto binary = PropertyList::parse(nestedBinary(20));
    ASSERT_TRUE(binary.has_value());
    // Here the innermost of the twenty arrays is empty, so the walk descends only 19 times.
    EXPECT_EQ(depthOf(*binary), 19U);
}

// A binary list may hold NUL in a string; libplist's copying getters stop the process on one
// that is UTF-16.
TEST(PropertyList, KeepsNulInABinaryValueAndRefusesItInAKey) {
    const unsigned char nulInKey[] = {
        0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x53, 0x61,
        0x00, 0x62, 0x51, 0x78, 0x08, 0x0b, 0x0f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11};
    // {"k": "\u00e9\0y"}: UTF-16 text with a NUL character.
    const unsigned char nulInValue[] = {
        0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x51, 0x6b, 0x63,
        0x00, 0xe9, 0x00, 0x00, 0x00, 0x79, 0x08, 0x0b, 0x0d, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14};
    EXPECT_FALSE(
        PropertyList::parse(std::string(std::begin(nulInKey), std::end(nulInKey))).has_value());
    const auto list =
        PropertyList::parse(std::string(std::begin(nulInValue), std::end(nulInValue)));
    ASSERT_TRUE(list.has_value());
    // The length 4 is needed because the literal's NUL would otherwise end the string: é becomes
    // the two UTF-8 bytes C3 A9, then NUL, then y.
    EXPECT_EQ(list->stringAt("k"), std::string("\xC3\xA9\0y", 4));
}

TEST(PropertyList, RefusesABinaryTableThatRefersBackToItself) {
    // Three objects at offsets 8, 13 and 18; the offset table starts at 19.
    std::string bytes = nestedBinary(3);
    // The last array (offset 8 + 5 + 5) now holds object 0: a cycle.
    bytes[18] = '\xA1';
    // Four zero bytes after the changed marker make its single reference point at object 0.
    std::string cyclic = bytes.substr(0, 19) + std::string("\0\0\0\0", 4) + bytes.substr(19);
    // Offsets and trailer move by the four inserted bytes.
    const std::size_t table = 23;
    // Offsets are 4 bytes big-endian and below 256, so only each low byte is written.
    cyclic[table + 3] = 8;
    cyclic[table + 7] = 13;
    cyclic[table + 11] = 18;
    // The trailer ends with the offset table's start, whose low byte becomes 23.
    cyclic[cyclic.size() - 1] = static_cast<char>(table);
    EXPECT_FALSE(PropertyList::parse(cyclic).has_value());
}

} // namespace
} // namespace tarvik::model
