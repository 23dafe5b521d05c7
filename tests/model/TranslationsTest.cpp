// The catalogs built into the program: plural forms, fallbacks, number marks, dates and the
// category titles that stay as they are.

#include "model/Translations.h"

#include "model/ByteCountFormatter.h"
#include "model/Catalog.h"
#include "model/CategoryID.h"
#include "model/DateText.h"
#include "model/RelativeDate.h"
#include "model/Text.h"
#include "platform/ErrorText.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

namespace tarvik::model {
namespace {

// `SetUp` sets the zone to UTC, so dates and hours read the same on every machine. `TearDown`
// turns typesetting off and puts English back, because both settings are global and persist into
// the next test.
class Translations_ : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override {
        Text::setDisplayTypesetting(false);
        Translations::install("en");
    }
};

// The note is part of the lookup, so it has to match the catalogs' entry word for word.
std::string trashFiles(std::int64_t count) {
    return Text::localizedCount("%lld files", "%lld file",
                                "Detail of the Trash row; %lld is the number of files", count,
                                {count});
}

TEST_F(Translations_, CountedTextsTakeTheLanguagesOwnPluralForms) {
    struct Case {
        const char* language;
        // The counts 0, 1, 2, 5 and 22 reach the different plural forms: Polish and Russian share
        // one form for 2 and 22 and another for 0 and 5, while Japanese has one form for all.
        std::array<const char*, 5> texts; // at 0, 1, 2, 5 and 22
    };
    const Case cases[] = {
        {"en", {"0 files", "1 file", "2 files", "5 files", "22 files"}},
        {"pl", {"0 plików", "1 plik", "2 pliki", "5 plików", "22 pliki"}},
        {"ru", {"0 файлов", "1 файл", "2 файла", "5 файлов", "22 файла"}},
        {"ja",
         {"0 個のファイル", "1 個のファイル", "2 個のファイル", "5 個のファイル",
          "22 個のファイル"}},
    };
    const std::int64_t counts[] = {0, 1, 2, 5, 22};
    for (const Case& test : cases) {
        // Fails the test if the language has no catalog, before its texts are checked.
        ASSERT_TRUE(Translations::install(test.language)) << test.language;
        for (std::size_t index = 0; index < 5; ++index) {
            EXPECT_EQ(trashFiles(counts[index]), test.texts[index])
                << test.language << " at " << counts[index];
        }
    }
}

TEST_F(Translations_, EveryOfferedLanguageHasACatalogThatTranslates) {
    for (const char* language : {"de", "es", "fr", "id", "it", "nl", "pl", "pt-BR", "tr", "vi",
                                 "ru", "uk", "ja", "ko", "zh-Hans", "zh-Hant"}) {
        ASSERT_TRUE(Translations::install(language)) << language;
        // The note asks each catalog to name its own language, so a catalog that merely copies the
        // English would fail the next check.
        const std::string text =
            Text::localized("Answer in English.",
                            "Last line of the AI question. Name the language of this translation.");
        EXPECT_FALSE(text.empty()) << language;
        EXPECT_NE(text, "Answer in English.") << language;
    }
}

TEST_F(Translations_, ATextTheCatalogLacksStaysEnglish) {
    ASSERT_TRUE(Translations::install("de"));
    // A missing text falls back to the English key, still has its placeholders filled, and takes
    // the English singular for 1.
    EXPECT_EQ(Text::localized("No such text in any catalog", "a note"),
              "No such text in any catalog");
    EXPECT_EQ(Text::localized("No %@ here", "a note", {"text"}), "No text here");
    EXPECT_EQ(Text::localizedCount("%lld nothings", "%lld nothing", "n", 1, {std::int64_t{1}}),
              "1 nothing");
}

TEST_F(Translations_, ACatalogThatIsNotOneIsRefused) {
    // An empty text, a text that isn't a catalog, and a German catalog cut to 40 bytes are all
    // refused.
    EXPECT_FALSE(Catalog::read("", "de"));
    EXPECT_FALSE(Catalog::read("not a catalog at all", "de"));
    std::string truncated(*Translations::embedded("de"));
    truncated.resize(40);
    EXPECT_FALSE(Catalog::read(truncated, "de"));
    // There is no embedded catalog for English or for "sv", which is not among the offered
    // languages.
    EXPECT_FALSE(Translations::embedded("en"));
    EXPECT_FALSE(Translations::embedded("sv"));
}

// The system's words for errors follow the interface language, not the environment's, where the
// C library has them (the locale names it files them under differ from ours for some).
TEST_F(Translations_, TheSystemsWordsForErrorsComeInTheInterfaceLanguage) {
    struct Case {
        const char* language;
        const char* denied;
    };
    for (const Case& test : {Case{"de", "Keine Berechtigung"}, Case{"pt-BR", "Permissão negada"},
                             Case{"zh-Hans", "权限不够"}, Case{"zh-Hant", "拒絕不符權限的操作"},
                             Case{"en", "Permission denied"}}) {
        SCOPED_TRACE(test.language);
        // English needs no system catalog; every other case is skipped when the C library's
        // messages for it are missing.
        if (std::string_view(test.language) != "en" &&
            !platform::systemMessageCatalog(test.language)) {
            GTEST_SKIP() << "the C library's messages are not installed (libc-l10n)";
        }
        ASSERT_TRUE(Translations::install(test.language));
        EXPECT_EQ(platform::errorText(EACCES), test.denied);
    }
    // A number the system has no words for stays a number in every language.
    ASSERT_TRUE(Translations::install("de"));
    // The fallback is the bare number, without grouping, even under German.
    EXPECT_EQ(platform::errorText(100'000), "Error 100000");
}

TEST_F(Translations_, ByteCountsUseTheLanguagesDecimalMark) {
    struct Case {
        const char* language;
        const char* text; // 1,534,000,000 bytes
    };
    // The decimal mark follows the language, and Russian also puts a no-break space before its own
    // unit.
    for (const Case& test : {Case{"en", "1.53 GB"}, Case{"de", "1,53 GB"}, Case{"ja", "1.53 GB"},
                             Case{"ru", "1,53\u00A0ГБ"}}) {
        ASSERT_TRUE(Translations::install(test.language));
        EXPECT_EQ(formatBytes(1'534'000'000), test.text) << test.language;
    }
}

TEST_F(Translations_, DatesFollowTheLanguagesAbbreviatedStyle) {
    // With the zone set to UTC by `SetUp`, this reads as 11:37.
    const auto date = DateText::Clock::from_time_t(1'797'334'620); // 2026-12-15 11:37 UTC
    struct Case {
        const char* language;
        const char* date;
        const char* time;
    };
    // English uses a 12-hour clock with AM; German and Japanese use 24 hours.
    for (const Case& test :
         {Case{"en", "Dec 15, 2026", "11:37 AM"}, Case{"de", "15. Dez. 2026", "11:37"},
          Case{"ja", "2026年12月15日", "11:37"}}) {
        ASSERT_TRUE(Translations::install(test.language));
        EXPECT_EQ(DateText::abbreviatedDate(date), test.date) << test.language;
        EXPECT_EQ(DateText::shortTime(date), test.time) << test.language;
    }
}

TEST_F(Translations_, NumbersInTextsAreGroupedForTheWindowButCodesAndMachineTextsAreNot) {
    const auto checked = [](std::int64_t count) {
        // The key and note must match the catalog entry for the German and Russian texts below to
        // be found.
        return Text::localizedCount("%lld files checked", "%lld file checked",
                                    "Dashboard, scan progress: entries visited so far", count,
                                    {count});
    };
    ASSERT_TRUE(Translations::install("de"));
    EXPECT_EQ(checked(640'514), "640514 Dateien geprüft"); // as the probe writes it
    // From here numbers are grouped for display: a dot in German, a no-break space in Russian, a
    // comma in English. 999 is below the first group, and a minus sign stays in front.
    Text::setDisplayTypesetting(true);
    struct Case {
        const char* language;
        std::int64_t count;
        const char* text;
    };
    for (const Case& test :
         {Case{"de", 640'514, "640.514 Dateien geprüft"},
          Case{"ru", 640'514, "Проверено 640\u00A0514 файлов"},
          Case{"en", 1'234'567, "1,234,567 files checked"}, Case{"en", 999, "999 files checked"},
          Case{"de", -12'000, "-12.000 Dateien geprüft"}}) {
        ASSERT_TRUE(Translations::install(test.language));
        EXPECT_EQ(checked(test.count), test.text) << test.language;
    }
    ASSERT_TRUE(Translations::install("de"));
    const std::string code = std::to_string(12'345); // codes are passed as text
    // The code reaches the text as a string, so no grouping is applied to it.
    EXPECT_EQ(Text::localized("Exit code %lld", "Error of a command-line tool that gave no message",
                              {code}),
              "Exit-Code 12345");
}

TEST_F(Translations_, SizesDatesAndRelativeTimesDontWrapInsideForTheWindow) {
    const auto date = DateText::Clock::from_time_t(1'797'334'620); // 2026-12-15 11:37 UTC
    ASSERT_TRUE(Translations::install("de"));
    EXPECT_EQ(DateText::abbreviatedDate(date), "15. Dez. 2026"); // the probe's plain spaces
    // With typesetting off, German keeps its plain decimal comma and a normal space before the
    // unit.
    EXPECT_EQ(formatBytes(297'700'000), "297,7 MB");
    Text::setDisplayTypesetting(true);
    // With typesetting on, every space inside a size, date or relative time becomes a no-break
    // space, and single bytes take the unit "Byte".
    EXPECT_EQ(DateText::abbreviatedDate(date), "15.\u00A0Dez.\u00A02026");
    EXPECT_EQ(formatBytes(297'700'000), "297,7\u00A0MB");
    EXPECT_EQ(formatBytes(12), "12\u00A0Byte");
    EXPECT_EQ(relativeDescription(date - std::chrono::minutes(2), date), "vor\u00A02\u00A0Minuten");
    ASSERT_TRUE(Translations::install("en"));
    EXPECT_EQ(DateText::abbreviatedDate(date), "Dec\u00A015,\u00A02026");
    // The number holds to its unit; the rest of the phrase may still wrap.
    EXPECT_EQ(relativeDescription(date - std::chrono::minutes(2), date), "2\u00A0minutes ago");
    EXPECT_EQ(relativeDescription(date + std::chrono::hours(3), date), "in\u00A03\u00A0hours");
    // Japanese may break between any two characters: a word joiner holds each pair together.
    ASSERT_TRUE(Translations::install("ja"));
    // Word joiners go between each number and its character and between adjacent characters, so
    // the whole date stays on one line.
    EXPECT_EQ(DateText::abbreviatedDate(date), "2026\u2060年\u206012\u2060月\u206015\u2060日");
    EXPECT_EQ(relativeDescription(date - std::chrono::hours(3), date), "3\u2060時\u2060間\u2060前");
}

TEST_F(Translations_, ProductNamesStayWhileTheOtherCategoryTitlesAreTranslated) {
    // Parses the embedded German catalog directly, so the hook below can tell "asked" apart from
    // "found".
    const auto german = Catalog::read(*Translations::embedded("de"), "de");
    ASSERT_TRUE(german);
    for (const CategoryID category : allCategories()) {
        // Only these three titles are product names, kept untranslated.
        const bool product = category == CategoryID::xcode || category == CategoryID::android ||
                             category == CategoryID::docker;
        bool asked = false;
        bool found = false;
        // A fresh hook for each category records whether `title()` asked it, and whether the
        // German catalog had an answer.
        Text::setTranslator(
            [&](std::string_view key, std::string_view note, std::optional<std::int64_t> count) {
                asked = true;
                auto translation = german->find(key, note, count);
                found = translation.has_value();
                return translation;
            });
        const std::string shown = title(category);
        // Product titles never reach the translator; every other title is asked and found.
        EXPECT_EQ(asked, !product) << shown;
        EXPECT_EQ(found, !product) << shown;
    }
    ASSERT_TRUE(Translations::install("de"));
    // Through the installed catalog, "logs" is translated while "Docker" stays as it is.
    EXPECT_EQ(title(CategoryID::logs), "Protokolle");
    EXPECT_EQ(title(CategoryID::docker), "Docker");
}

} // namespace
} // namespace tarvik::model
