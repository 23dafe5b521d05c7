/*
 * Tests the static parsers of DockerRecords on docker command-line text: size words with decimal
 * and binary units, dates with a numeric offset, container lists with one JSON record per line,
 * the volume array read as one document, and shape checks on identifiers, names and references
 * before they are passed as arguments.
 */
#include "scanners/developer/DockerRecords.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace tarvik::scanners {
namespace {

using namespace std::chrono;

// One parse case: the input text and the expected byte count.
struct SizeCase {
    std::string text;
    std::int64_t bytes;
};

// GoogleTest calls PrintTo to name a parameter in its messages. Texts are cut at 24 characters
// with an ellipsis, so the 400-digit cases stay readable.
void PrintTo(const SizeCase& size, std::ostream* out) {
    *out << '"' << size.text.substr(0, 24) << (size.text.size() > 24 ? "…" : "") << '"';
}

class DockerSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DockerSize, ReadsTheFirstWordWithItsUnit) {
    EXPECT_EQ(DockerRecords::parseSize(GetParam().text), GetParam().bytes) << GetParam().text;
}

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Worked cases: 1.5GB is decimal, 1.5 × 10^9. 1GiB is 2^30 = 1,073,741,824. 1.5KiB is 1.5 × 1024 =
// 1536. Only the first word counts, so the virtual part is ignored. "3 GB" gives 3 because the
// space ends the word before its unit. An unknown unit (PB, EB) or no unit keeps only the whole
// number. Leading spaces and a leading dot are accepted. A second dot, or no digits at all, gives
// 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, DockerSize,
    ::testing::Values(SizeCase{"1.5GB", 1'500'000'000}, SizeCase{"512kB", 512'000},
                      SizeCase{"1GiB", 1'073'741'824}, SizeCase{"1.5KiB", 1'536},
                      SizeCase{"0B (virtual 72.8MB)", 0}, SizeCase{"3 GB", 3},
                      SizeCase{"  2MB", 2'000'000}, SizeCase{"2.5", 2}, SizeCase{"2.01kB", 2'009},
                      SizeCase{"1.2.3GB", 0}, SizeCase{"GB", 0}, SizeCase{"abc", 0},
                      SizeCase{"", 0}, SizeCase{"7PB", 7}, SizeCase{"1.2TB", 1'200'000'000'000},
                      SizeCase{"N/A", 0}, SizeCase{".5kB", 500},
                      // Beyond the 64-bit range: saturates instead of overflowing.
                      SizeCase{"9223372036854775807TB", kMax}, SizeCase{"9.3EB", 9},
                      SizeCase{"10000000000TiB", kMax}, SizeCase{std::string(400, '9') + "B", kMax},
                      SizeCase{"0." + std::string(400, '0') + "1GB", 0}));

// The offset is taken off: 03:30:45 at -0700 is 10:30:45 UTC, the same instant as the first two. A
// three-digit offset, the T-separated form, a day that does not exist and the latest time of year
// 9999 all give nullopt.
TEST(DockerDate, ReadsTheFirst25CharactersWithTheirOffset) {
    const auto expected = sys_days{2024y / January / 15} + 10h + 30min + 45s;
    EXPECT_EQ(DockerRecords::date("2024-01-15 10:30:45 +0000 UTC"), expected);
    EXPECT_EQ(DockerRecords::date("2024-01-15 10:30:45 +0000"), expected);
    EXPECT_EQ(DockerRecords::date("2024-01-15 03:30:45 -0700 MST"), expected);
    EXPECT_EQ(DockerRecords::date("2024-01-15 10:30:45 +000"), std::nullopt);
    EXPECT_EQ(DockerRecords::date(std::nullopt), std::nullopt);
    EXPECT_EQ(DockerRecords::date("2024-01-15T10:30:45Z and more text"), std::nullopt);
    EXPECT_EQ(DockerRecords::date("2024-02-30 10:30:45 +0000 UTC"), std::nullopt);
    EXPECT_EQ(DockerRecords::date("9999-12-31 23:59:59 +0000 UTC"), std::nullopt);
}

// Six records are tried, and only two are kept. Record 2 lacks Status. Record 4 has a numeric ID.
// "not json" is not JSON. Record 5's Size is a number. A JSON null Size becomes nullopt. U+2028
// ends a line, so it separates the third and fourth records.
TEST(DockerRecords, SkipsLinesThatAreNotValidRecords) {
    const std::string id(64, 'a');
    const std::string text =
        "{\"ID\":\"" + id +
        "\",\"Names\":\"web\",\"Image\":\"app\",\"Status\":\"Exited\","
        "\"Size\":null,\"Labels\":\"x=y\"}\n"
        "{\"ID\":\"2\",\"Names\":\"db\",\"Image\":\"app\"}\r\n"
        "{\"ID\":\"3\",\"Names\":\"api\",\"Image\":\"app\",\"Status\":\"Created\",\"Size\":\"1MB\"}"
        "\u2028{\"ID\":4,\"Names\":\"n\",\"Image\":\"i\",\"Status\":\"s\"}\n"
        "not json\n{\"ID\":\"5\",\"Names\":\"x\",\"Image\":\"i\",\"Status\":\"s\",\"Size\":1}\n";
    const auto containers = DockerRecords::containers(text);
    ASSERT_EQ(containers.size(), 2U);
    EXPECT_EQ(containers[0], (DockerRecords::Container{id, "web", "app", "Exited", std::nullopt}));
    EXPECT_EQ(containers[1], (DockerRecords::Container{"3", "api", "app", "Created", "1MB"}));
}

TEST(DockerRecords, SplitsLinesAtEveryLineBreakAndDropsEmptyOnes) {
    // CRLF counts as one break. VT, FF, NEL, PS and a lone CR also break lines. Empty lines are
    // dropped, but the trailing space is kept, so lines are not trimmed.
    EXPECT_EQ(DockerRecords::lines("a\r\nb\n\nc\vd\fe\u0085f\u2029g\rh "),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h "}));
    EXPECT_TRUE(DockerRecords::lines("\n\n").empty());
}

// Missing fields and JSON null become nullopt. One element without Name fails the whole array, as
// do a single object and empty text.
TEST(DockerRecords, DecodesTheVolumeArrayAsAWhole) {
    const auto volumes = DockerRecords::volumes(
        R"([{"Name":"data","Links":"0","Size":"1MB"},{"Name":"x","Labels":null}])");
    ASSERT_TRUE(volumes);
    EXPECT_EQ(*volumes, (std::vector<DockerRecords::Volume>{
                            {"data", "0", "1MB", std::nullopt},
                            {"x", std::nullopt, std::nullopt, std::nullopt}}));
    EXPECT_FALSE(DockerRecords::volumes(R"([{"Name":"data"},{"Links":"0"}])"));
    EXPECT_FALSE(DockerRecords::volumes(R"({"Name":"data"})"));
    EXPECT_FALSE(DockerRecords::volumes(""));
    // The Type key is read into the field named TypeName.
    const auto rows = DockerRecords::diskUsageRows(R"({"Type":"Build Cache","Reclaimable":"1GB"})");
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].TypeName, "Build Cache");
}

// A container ID is exactly 64 lowercase hex characters. An image ID needs the sha256: prefix. A
// volume name has at least two characters, with no leading dash and no space. A reference needs a
// tag, with no dash leading the name or the tag, and may include a registry port and path.
TEST(DockerRecords, AcceptsOnlyTheShapesDockerGivesIdentifiers) {
    const std::string hex(64, 'f');
    EXPECT_TRUE(DockerRecords::isContainerID(hex));
    EXPECT_FALSE(DockerRecords::isContainerID("-" + hex.substr(1)));
    EXPECT_FALSE(DockerRecords::isContainerID(hex.substr(1)));
    EXPECT_FALSE(DockerRecords::isContainerID(std::string(64, 'F')));
    EXPECT_TRUE(DockerRecords::isImageID("sha256:" + hex));
    EXPECT_FALSE(DockerRecords::isImageID(hex));
    EXPECT_FALSE(DockerRecords::isImageID("--force"));
    EXPECT_TRUE(DockerRecords::isVolumeName("shop_data"));
    EXPECT_TRUE(DockerRecords::isVolumeName(hex));
    EXPECT_FALSE(DockerRecords::isVolumeName("-v"));
    EXPECT_FALSE(DockerRecords::isVolumeName("a"));
    EXPECT_FALSE(DockerRecords::isVolumeName("a b"));
    EXPECT_TRUE(DockerRecords::isReference("localhost:5000/team/app:1.0-rc_1"));
    EXPECT_FALSE(DockerRecords::isReference("-app:1"));
    EXPECT_FALSE(DockerRecords::isReference("app:-1"));
    EXPECT_FALSE(DockerRecords::isReference("app"));
    EXPECT_FALSE(DockerRecords::isReference("app x:1"));
}

} // namespace
} // namespace tarvik::scanners
