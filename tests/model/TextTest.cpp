/*
 * Tests the text helpers the interface builds its strings with. It covers placeholder filling and
 * counted texts in `Text`, with the translator hook that `Text` consults, and byte sizes in
 * `formatBytes` and `formatBytesApart`. It also covers relative dates, home-folder abbreviation,
 * grapheme clusters and UTF-8 repair, and QR matrices with their scaling. The translator hook is
 * global: the test that sets it clears it again before it ends, so the other tests get the plain
 * English keys.
 */
#include "model/Text.h"

#include "model/ByteCountFormatter.h"
#include "model/Graphemes.h"
#include "model/PathDisplay.h"
#include "model/QRCode.h"
#include "model/RelativeDate.h"

#include <gtest/gtest.h>

namespace tarvik::model {
namespace {

using namespace std::chrono_literals;

// `%lld` and `%@` take the values in order and `%n$@` takes value n. `%%` becomes `%`. A
// placeholder with no value, or a lone `%`, is left as written.
TEST(Text, FillsPlaceholdersInOnePass) {
    EXPECT_EQ(Text::format("%lld items in %@", {std::int64_t{3}, std::string("~/x")}),
              "3 items in ~/x");
    // A filled-in value that itself looks like a placeholder stays as it is.
    EXPECT_EQ(Text::format("%@ and %@", {std::string("%@"), std::string("b")}), "%@ and b");
    // `%2$@` takes "b", the second value, although it comes first in the text.
    EXPECT_EQ(Text::format("%2$@ before %1$@", {std::string("a"), std::string("b")}), "b before a");
    EXPECT_EQ(Text::format("100%% of %@", {std::string("it")}), "100% of it");
    EXPECT_EQ(Text::format("%@ missing", {}), "%@ missing");
    EXPECT_EQ(Text::format("trailing %", {}), "trailing %");
}

TEST(Text, CountsUseTheEnglishSingularForOne) {
    // 0 and 2 take the plural key; only 1 takes the singular one.
    for (std::int64_t count : {0, 1, 2}) {
        const std::string text =
            Text::localizedCount("%lld files", "%lld file", "note", count, {count});
        EXPECT_EQ(text, count == 1 ? "1 file" : std::to_string(count) + " files");
    }
}

TEST(Text, TheTranslatorHookReceivesKeyNoteAndCount) {
    std::optional<std::int64_t> seenCount;
    std::string seenNote;
    // The hook gets the key, the note and the count. Answering `nullopt` leaves the English key in
    // use.
    Text::setTranslator([&](std::string_view key, std::string_view note,
                            std::optional<std::int64_t> count) -> std::optional<std::string> {
        seenNote = note;
        seenCount = count;
        // A counted text is asked for by its English singular, as catalogs file it.
        if (key == "%lld file") {
            return "%lld Dateien";
        }
        return std::nullopt;
    });
    // The count 4 reaches the hook, its answer "%lld Dateien" is used, and the value 4 fills its
    // `%lld`.
    EXPECT_EQ(Text::localizedCount("%lld files", "%lld file", "a count", 4, {std::int64_t{4}}),
              "4 Dateien");
    EXPECT_EQ(seenNote, "a count");
    EXPECT_EQ(seenCount, 4);
    // The hook answers `nullopt` for "Trash", so the English key is shown.
    EXPECT_EQ(Text::localized("Trash", "x"), "Trash");
    // Clears the hook so that later tests are not translated by it.
    Text::setTranslator({});
    // Joins with a middle dot between single spaces.
    EXPECT_EQ(Text::joined({"a", "b"}), "a \u00B7 b");
}

struct BytesCase {
    std::int64_t bytes;
    const char* text;
};

// Prints only the byte count, so a failing row is named by its input.
void PrintTo(const BytesCase& c, std::ostream* out) {
    *out << c.bytes;
}

class ByteCount : public ::testing::TestWithParam<BytesCase> {};

// Each table row pairs an input with the text `formatBytes` must give.
TEST_P(ByteCount, PrintsDecimalFileStyle) {
    EXPECT_EQ(formatBytes(GetParam().bytes), GetParam().text);
}

// Units step by 1,000. In the table KB shows no decimals, MB one and GB and up two, with trailing
// zeros dropped. So 999,500 rounds to 1,000 KB and reads as 1 MB, and 999,950,000 rounds to
// 1,000.0 MB and reads as 1 GB. `INT64_MAX` and `INT64_MIN` show the extremes formatted without
// overflow.
INSTANTIATE_TEST_SUITE_P(
    Table, ByteCount,
    ::testing::Values(BytesCase{0, "0 bytes"}, BytesCase{1, "1 byte"}, BytesCase{999, "999 bytes"},
                      BytesCase{1'000, "1 KB"}, BytesCase{1'499, "1 KB"}, BytesCase{1'500, "2 KB"},
                      BytesCase{999'499, "999 KB"}, BytesCase{999'500, "1 MB"},
                      BytesCase{1'000'000, "1 MB"}, BytesCase{1'500'000, "1.5 MB"},
                      BytesCase{1'549'999, "1.5 MB"}, BytesCase{200'000'000, "200 MB"},
                      BytesCase{999'950'000, "1 GB"}, BytesCase{7'500'000'000, "7.5 GB"},
                      BytesCase{7'555'000'000, "7.56 GB"},
                      BytesCase{12'340'000'000'000, "12.34 TB"}, BytesCase{-2'000, "-2 KB"},
                      BytesCase{INT64_MAX, "9.22 EB"}, BytesCase{INT64_MIN, "-9.22 EB"}));

// Two sizes that differ never read alike: they get the digits that tell them apart, in the unit
// of the larger; sizes that read apart already, or are the same, read as formatBytes() has them.
TEST(ByteCount, TwoSizesThatDifferReadApart) {
    struct Case {
        std::int64_t first;
        std::int64_t second;
        const char* firstText;
        const char* secondText;
    };
    for (const Case& test : {
             // Both sizes would read "10.25 GB" from `formatBytes`, so the second gets the digits
             // that tell it apart, and the first stays as `formatBytes` has it.
             Case{10'250'000'000, 10'249'999'999, "10.25 GB", "10.249999999 GB"},
             Case{10'250'001'000, 10'249'999'000, "10.250001 GB", "10.249999 GB"},
             Case{10'260'000'000, 10'249'000'000, "10.26 GB", "10.25 GB"},
             Case{52'040'000, 52'039'999, "52.04 MB", "52.039999 MB"},
             Case{1'000'000'001, 999'999'999, "1.000000001 GB", "0.999999999 GB"},
             Case{1'400, 1'200, "1.4 KB", "1.2 KB"},
             Case{1'000, 999, "1 KB", "999 bytes"},
             Case{5'000'000, 5'000'000, "5 MB", "5 MB"},
             Case{6'000'000, 16'400'000, "6 MB", "16.4 MB"},
             // Beyond the digits a double holds.
             Case{9'007'199'254'740'993, 9'007'199'254'740'992, "9.007199254740993 PB",
                  "9.007199254740992 PB"},
             Case{1'000'000'000'000'000'001, 999'999'999'999'999'999, "1.000000000000000001 EB",
                  "0.999999999999999999 EB"},
         }) {
        // Returns the two texts in argument order.
        const auto [first, second] = formatBytesApart(test.first, test.second);
        EXPECT_EQ(first, test.firstText) << test.first << " / " << test.second;
        EXPECT_EQ(second, test.secondText) << test.first << " / " << test.second;
    }
}

TEST(RelativeDate, JustNowUnderAMinuteInEitherDirection) {
    const auto now = std::chrono::system_clock::now();
    // The boundary is the same on both sides: 59 seconds either way is "just now", and 61 seconds
    // is one minute.
    EXPECT_EQ(relativeDescription(now - 59s, now), "just now");
    EXPECT_EQ(relativeDescription(now + 59s, now), "just now");
    EXPECT_EQ(relativeDescription(now - 61s, now), "1 minute ago");
    EXPECT_EQ(relativeDescription(now - 3h, now), "3 hours ago");
    // Units round down: 48 hours and a minute is 2 days, 15 days is 2 weeks, 95 days is 3 months,
    // 800 days is 2 years.
    EXPECT_EQ(relativeDescription(now + 48h + 1min, now), "in 2 days");
    EXPECT_EQ(relativeDescription(now - 24h * 15, now), "2 weeks ago");
    EXPECT_EQ(relativeDescription(now - 24h * 95, now), "3 months ago");
    EXPECT_EQ(relativeDescription(now - 24h * 800, now), "2 years ago");
}

TEST(PathDisplay, AbbreviatesOnlyTheHomeFolderAndWhatLiesInIt) {
    const std::string home = "/Users/a";
    EXPECT_EQ(PathDisplay::abbreviated("/Users/a", home), "~");
    EXPECT_EQ(PathDisplay::abbreviated("/Users/a/", home), "~/");
    EXPECT_EQ(PathDisplay::abbreviated("/Users/a/Projects/x", home), "~/Projects/x");
    // "/Users/ab" starts with the home path's characters but is not inside it, so only a full path
    // component counts as a match.
    EXPECT_EQ(PathDisplay::abbreviated("/Users/ab/x", home), "/Users/ab/x");
    EXPECT_EQ(PathDisplay::abbreviated("/Volumes/Disk/x", home), "/Volumes/Disk/x");
    // The one-argument form abbreviates against `PathDisplay::home()`.
    EXPECT_EQ(PathDisplay::abbreviated(PathDisplay::home() + "/x"), "~/x");
}

TEST(Graphemes, CountsUserPerceivedCharacters) {
    EXPECT_EQ(Graphemes::count("abc"), 3u);
    EXPECT_EQ(Graphemes::count("e\u0301"), 1u);                    // e + combining acute
    EXPECT_EQ(Graphemes::count("\U0001F468\u200D\U0001F469"), 1u); // a ZWJ sequence
    // The prefix counts clusters, not bytes: 2 clusters keep the combining accent with its e. A
    // count past the end gives the whole text, and 0 gives an empty one.
    EXPECT_EQ(Graphemes::prefix("ae\u0301b", 2), "ae\u0301");
    EXPECT_EQ(Graphemes::prefix("ab", 5), "ab");
    EXPECT_EQ(Graphemes::prefix("ab", 0), "");
}

TEST(Graphemes, SplitsTextIntoItsCharactersWithInvalidBytesAsReplacementCharacters) {
    // The stray 0xFF byte becomes its own U+FFFD cluster, and "b" follows it unchanged.
    const std::string text = "ae\u0301\U0001F468\u200D\U0001F469\xFF";
    EXPECT_EQ(
        Graphemes::clusters(text + "b"),
        (std::vector<std::string>{"a", "e\u0301", "\U0001F468\u200D\U0001F469", "\uFFFD", "b"}));
    EXPECT_TRUE(Graphemes::clusters("").empty());
}

TEST(Graphemes, ReplacesEachIllFormedSubpartWithOneReplacementCharacter) {
    const std::string euro = "\xE2\x82\xAC";
    EXPECT_EQ(Graphemes::sanitizedUtf8(euro), euro);
    // Valid sequences pass through as they are.
    EXPECT_EQ(Graphemes::sanitizedUtf8("a\xE2\x82"), "a\uFFFD"); // cut at the end
    EXPECT_EQ(Graphemes::sanitizedUtf8("\xFF"
                                       "b"),
              "\uFFFD"
              "b");
    EXPECT_EQ(Graphemes::sanitizedUtf8("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD"); // a surrogate
    EXPECT_EQ(Graphemes::sanitizedUtf8("\xC0\xAF"), "\uFFFD\uFFFD");           // overlong
}

TEST(QRCode, EncodesAtLevelMAndScalesToWholePixels) {
    const auto matrix = QRCode::matrix(std::string(50, 'a'));
    ASSERT_TRUE(matrix.has_value());
    EXPECT_EQ(matrix->width, 33); // version 4: 50 bytes need more than version 3 holds at M
    EXPECT_EQ(matrix->dark.size(), 33u * 33u);
    EXPECT_TRUE(matrix->isDark(0, 0)); // finder pattern corner
    // The factor is whole, so each module covers the same number of pixels.
    const int factor = QRCode::scaleFactor(matrix->width, 168);
    EXPECT_EQ(factor, 10); // 336 pixels / 33 modules
    // A matrix wider than the space still gets a factor of 1, never 0.
    EXPECT_EQ(QRCode::scaleFactor(400, 168), 1);
}

} // namespace
} // namespace tarvik::model
