/*
 * Tests for AIPrompt, which turns cleanup items into question text to paste into an AI assistant.
 * One kind of prompt covers a single item, and a batch prompt covers a list of items. The test
 * helpers build fixed items whose title, note and size appear word for word in the expected lines.
 * AIPrompt::listing reads real folders made by FixtureTree, and those tests compare sizes through
 * FileSizer rather than hard-coded numbers. Some tests change global state: the display
 * typesetting, the installed translations and the translator. Each of these tests resets that
 * state at its end so later tests see English with no marks.
 */
#include "services/AIPrompt.h"

#include "model/ByteCountFormatter.h"
#include "model/FileInfo.h"
#include "model/FileSizer.h"
#include "model/PathDisplay.h"
#include "model/Text.h"
#include "model/Translations.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace tarvik::services {
namespace {

using model::CleanupItem;
using testing::FixtureTree;

// The fields are the system name, machine, the person's locale (optional, as the answer-language
// cases show) and the interface language; the expected "Linux:" and "Answer in English." lines
// come from these values.
const AIPrompt::Environment kEnglish{"Debian GNU/Linux 12", "x86_64", "en_US.UTF-8", "en"};

// Splits on every '\n' and keeps empty pieces, so blank separator lines keep their index; "a\n\nb"
// gives {"a", "", "b"}, and a trailing newline would add a final "".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        // When no newline is left, end is npos, which substr takes as "to the end", so the last
        // piece is taken whole.
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 1;
    }
}

// Matches whole lines only, so "Paths:" is not found inside a longer line.
bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Builds a trash removal with one FileTarget per path, with the target's other fields left at
// their defaults; an empty list gives a removal with no targets.
model::Removal trashOf(const std::vector<std::string>& paths) {
    model::TrashRemoval removal;
    for (const auto& path : paths) {
        model::FileTarget target;
        target.path = path;
        removal.targets.push_back(std::move(target));
    }
    return removal;
}

// With these fixed values, 1'500'000 bytes prints as "1.5 MB", and title and note show up as "Old
// logs" and "Written by nobody" in every expected line.
CleanupItem itemWith(model::Removal removal) {
    CleanupItem item;
    item.id = "id";
    item.category = model::CategoryID::logs;
    item.title = "Old logs";
    item.detail = "Written by nobody";
    item.size = 1'500'000;
    item.removal = std::move(removal);
    return item;
}

// Uses the allocated size, as the listing does, so expected entries match whatever the file system
// allocated rather than the bytes written.
std::string sizeOf(const std::string& path) {
    return model::formatBytes(model::FileSizer::measure(path).allocated);
}

TEST(AIPrompt, AnItemWithoutBadgeDateOrPathsReadsLineByLine) {
    // The container id is 16 characters; the removal line shows only its first 12, "0123456789ab".
    CleanupItem item = itemWith(model::DockerRemoval{model::DockerContainer{"0123456789abcdef"}});
    item.category = model::CategoryID::docker;
    const std::vector<std::string> expected = {
        "I'm cleaning up my computer with Tarvik and want to know whether it's safe to remove this "
        "item.",
        "",
        "Item: Old logs",
        "Tarvik category: " + model::title(item.category) + ". " +
            model::explanation(item.category),
        "Tarvik's note: Written by nobody",
        "Tarvik's safety hint: " + model::title(item.safety()),
        "Size on disk: 1.5 MB",
        "How Tarvik would remove it: runs `docker rm 0123456789ab` (permanent)",
        "Linux: Debian GNU/Linux 12, x86_64.",
        "",
        "Please tell me:",
        "1. What this is and which app or tool uses it.",
        "2. What breaks or is lost if I remove it, and whether it comes back on its own.",
        "3. How I could restore it if I need it later.",
        "4. Your recommendation: remove, keep, or check something first (say exactly what to "
        "check).",
        "Answer in English.",
    };
    // The prompt's lines are joined by '\n' with none after the last, which the final check pins
    // down.
    const std::string text = AIPrompt::make(item, kEnglish);
    EXPECT_EQ(linesOf(text), expected);
    EXPECT_FALSE(text.ends_with('\n'));
}

TEST(AIPrompt, BadgeDatePathsAndContentsAppearOnlyWhenThere) {
    FixtureTree tree;
    const std::string file = tree.file("one.log", 10);
    const std::string folder = tree.folder("logs");
    tree.file("logs/a.log", 10);
    const std::string linkToFolder = tree.symlink(folder, "link");

    struct Case {
        const char* name;
        model::Removal removal;
        bool badge;
        bool dated;
        bool paths;
        bool contents;
    };
    // Each row says which optional parts the item should show. A link to a folder lists its path
    // but gets no "Largest contents", so the listing does not follow the link.
    const std::vector<Case> cases = {
        {"docker volume", model::DockerRemoval{model::DockerVolume{"data", ""}}, true, false, false,
         false},
        {"simulator", model::SimulatorDevice{"UDID", std::nullopt}, false, true, false, false},
        {"empty trash", model::EmptyTrash{}, false, false, false, false},
        {"a file", trashOf({file}), false, true, true, false},
        {"a link to a folder", trashOf({linkToFolder}), false, false, true, false},
        {"a folder", trashOf({folder}), true, true, true, true},
    };
    for (const Case& test : cases) {
        CleanupItem item = itemWith(test.removal);
        if (test.badge) {
            item.badge = "v2";
        }
        if (test.dated) {
            item.date = std::chrono::system_clock::now();
        }
        const auto lines = linesOf(AIPrompt::make(item, kEnglish));
        // Index 2 is the item line, after the opening sentence and a blank line.
        EXPECT_EQ(lines[2], test.badge ? "Item: Old logs (v2)" : "Item: Old logs") << test.name;
        const auto size = std::find(lines.begin(), lines.end(), "Size on disk: 1.5 MB");
        ASSERT_NE(size, lines.end()) << test.name;
        // The date line sits right after the size line when there is a date, and the removal line
        // follows either the date line or the size line.
        EXPECT_EQ((size + 1)->starts_with("Last changed or used: "), test.dated) << test.name;
        EXPECT_TRUE((size + (test.dated ? 2 : 1))->starts_with("How Tarvik would remove it: "))
            << test.name;
        EXPECT_EQ(hasLine(lines, "Paths:"), test.paths) << test.name;
        EXPECT_EQ(hasLine(lines, "Largest contents:"), test.contents) << test.name;
        // Every path the removal names must appear as its own "- path" line.
        for (const auto& path : model::removalPaths(item.removal)) {
            EXPECT_TRUE(hasLine(lines, "- " + path)) << test.name;
        }
    }
}

TEST(AIPrompt, AFolderListsItsTwentyLargestEntriesAndCountsTheRest) {
    // These counts cover more than twenty entries with several left over (25), exactly one left
    // over (21, singular wording) and no overflow (20, no summary line).
    for (const int count : {25, 21, 20}) {
        FixtureTree tree;
        const std::string folder = tree.folder("cache");
        for (int index = 0; index < count; ++index) {
            // Sizes grow with the index, so f<count-1> is the largest and f0 the smallest, which
            // gives the sort an order with no ties.
            tree.file("cache/f" + std::to_string(index), (index + 1) * 8192);
        }
        const auto lines = AIPrompt::listing({folder});
        const std::size_t entryLines = std::min(count, 20);
        // Twenty entry lines at most, plus one summary line only when entries were cut.
        ASSERT_EQ(lines.size(), entryLines + (count > 20 ? 1 : 0)) << count;
        // Largest first: f<count-1> is the biggest.
        EXPECT_EQ(lines[0], "- f" + std::to_string(count - 1) + " \u2014 " +
                                sizeOf(tree.path("cache/f" + std::to_string(count - 1))));
        if (count == 25) {
            EXPECT_EQ(lines.back(), "- \u2026 5 more entries");
        } else if (count == 21) {
            EXPECT_EQ(lines.back(), "- \u2026 1 more entry");
        } else {
            // With exactly twenty there is no summary, so the last line is the smallest entry.
            EXPECT_TRUE(lines.back().starts_with("- f0 \u2014 "));
        }
    }
}

TEST(AIPrompt, EqualSizesKeepTheListingOrderAndFoldersEndInASlash) {
    FixtureTree tree;
    const std::string folder = tree.folder("cache");
    for (const char* name : {"b", "a", "d", "c"}) {
        tree.file(std::string("cache/") + name, 4096);
    }
    tree.folder("cache/sub");
    tree.file("cache/sub/big", 1'000'000);
    // A link to "/" would walk the whole root if followed; the test expects only a line for the
    // link itself.
    tree.symlink("/", "cache/root-link"); // measured as the link, never followed
    const auto lines = AIPrompt::listing({folder});
    // Six lines are expected: sub/, the four equal files and the link.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "- sub/ \u2014 " + sizeOf(tree.path("cache/sub")));
    std::vector<std::string> equal;
    // Only the one-letter names a, b, c and d are kept. The expected order comes from
    // FileInfo::children, so equal sizes must keep the directory's listing order, not a name
    // order.
    for (const auto& name : model::FileInfo::children(folder)) {
        if (name.size() == 1) {
            equal.push_back("- " + name + " \u2014 " + sizeOf(tree.path("cache/" + name)));
        }
    }
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 5), equal);
    EXPECT_TRUE(lines[5].starts_with("- root-link \u2014 ")) << lines[5];
}

TEST(AIPrompt, SeveralFoldersArePrefixedWithTheirNamesInOrderAndOnlyThreeAreListed) {
    FixtureTree tree;
    // A plain file comes first, followed by four folders, each holding one small file.
    std::vector<std::string> paths = {tree.file("lone-file", 10)};
    for (const char* name : {"first", "second", "third", "fourth"}) {
        paths.push_back(tree.folder(name));
        tree.file(std::string(name) + "/x", 10);
    }
    const auto lines = AIPrompt::listing(paths);
    // Only two lines are expected. Taking the first three paths, the lone file adds no entry, so
    // only first/ and second/ are listed, each entry prefixed with its folder's name.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("- first/x \u2014 ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("- second/x \u2014 ")) << lines[1];
}

TEST(AIPrompt, AStoppedListingMeasuresNothingMore) {
    FixtureTree tree;
    const std::string folder = tree.folder("cache");
    tree.file("cache/x", 10);
    std::stop_source stop;
    // The stop is requested before any call, so nothing may be measured.
    stop.request_stop();
    EXPECT_TRUE(AIPrompt::listing({folder}, stop.get_token()).empty());
    const auto lines =
        linesOf(AIPrompt::make(itemWith(trashOf({folder})), kEnglish, stop.get_token()));
    EXPECT_TRUE(hasLine(lines, "Paths:"));
    EXPECT_FALSE(hasLine(lines, "Largest contents:"));
    EXPECT_EQ(lines.back(), "Answer in English.");
}

TEST(AIPrompt, RemovalDescriptions) {
    // Sixty-four 'f's, which must be cut to twelve after the "sha256:" prefix is dropped.
    const std::string longId(64, 'f');
    // Ids longer than twelve characters are shortened to twelve, and shorter ones stay whole. An
    // image's stopped containers add an "after docker rm" clause, with a singular or plural noun,
    // and a volume's second field does not appear in the text.
    const std::vector<std::pair<model::Removal, std::string>> cases = {
        {trashOf({"/x"}), "moves it to the Trash (it can be put back until the Trash is emptied)"},
        {model::DockerRemoval{model::DockerContainer{"abcdef0123456789"}},
         "runs `docker rm abcdef012345` (permanent)"},
        {model::DockerRemoval{model::DockerContainer{"short"}},
         "runs `docker rm short` (permanent)"},
        {model::DockerRemoval{model::DockerImage{"sha256:" + longId, {}, {"app:1"}}},
         "runs `docker rmi ffffffffffff` (permanent)"},
        {model::DockerRemoval{model::DockerImage{"sha256:0123456789abcdef", {"c1"}, {}}},
         "runs `docker rmi 0123456789ab` after `docker rm` of 1 stopped container (permanent)"},
        {model::DockerRemoval{model::DockerImage{"9876543210abcdef", {"c1", "c2"}, {}}},
         "runs `docker rmi 9876543210ab` after `docker rm` of 2 stopped containers (permanent)"},
        {model::DockerRemoval{model::DockerVolume{"pg-data", "2024"}},
         "runs `docker volume rm pg-data` (permanent)"},
        {model::DockerRemoval{model::DockerBuildCache{}},
         "runs `docker builder prune --all --force` (permanent)"},
        {model::SimulatorDevice{"D1-UDID", "stamp"},
         "runs `xcrun simctl delete D1-UDID` (permanent)"},
        {model::SimulatorRuntime{"R1"}, "runs `xcrun simctl runtime delete R1` (permanent)"},
        {model::EmptyTrash{}, "empties the Trash (permanent)"},
    };
    for (const auto& [removal, expected] : cases) {
        EXPECT_EQ(AIPrompt::removalDescription(removal), expected);
    }
}

// A copied question is plain text: the marks the window sets to hold its wrapped lines together
// (no-break spaces, word joiners) are taken out of every text of ours, the category's
// description too. A file's own name and its paths keep the characters they have.
TEST(AIPrompt, ACopiedQuestionCarriesNoWindowMarksButKeepsTheNamesOwn) {
    FixtureTree tree;
    // The file name itself holds a no-break space and a word joiner, so only marks outside the
    // name count as leaks.
    const std::string name = "Report\u00A0final\u2060v2.pdf";
    const std::string file = tree.file(name, 10);
    const auto marked = [](const std::string& text) {
        return text.find("\u00A0") != std::string::npos || text.find("\u2060") != std::string::npos;
    };
    // Turns on the marks for our own texts, so the test checks that they are stripped rather than
    // absent from the start.
    model::Text::setDisplayTypesetting(true);
    for (const char* language : {"en", "fr", "pl", "ja", "zh-Hans"}) {
        SCOPED_TRACE(language);
        model::Translations::install(language);
        CleanupItem named = itemWith(trashOf({file}));
        named.category = model::CategoryID::largeFiles;
        named.title = name;
        named.detail = "opened " + model::formatBytes(1'234'567) + " ago";
        named.size = 1'234'567'890;
        named.badge = model::formatBytes(2'000);
        named.date = std::chrono::system_clock::now();
        // A title of ours, with a size in it, is no file's name: it is taken without the marks.
        CleanupItem ours = itemWith(trashOf({file}));
        ours.category = model::CategoryID::largeFiles;
        ours.title = "Cache of " + model::formatBytes(3'000'000);
        // Checks the premise: without marks in the title and explanation, the later checks would
        // prove nothing.
        ASSERT_TRUE(marked(ours.title) && marked(model::explanation(ours.category)));
        const std::vector<CleanupItem> items = {named, ours};

        const auto single = linesOf(AIPrompt::make(named, kEnglish));
        bool itemLine = false;
        for (std::string line : single) {
            // The path line holds the file's name with its marks, so it is skipped whole.
            if (line == "- " + file) {
                continue;
            }
            if (const auto at = line.find(name); at != std::string::npos) {
                itemLine = true;
                // Removes the name from the line so only marks from our own wording remain to be
                // checked.
                line.erase(at, name.size());
            }
            EXPECT_FALSE(marked(line)) << line;
        }
        EXPECT_TRUE(itemLine);

        const auto batch =
            linesOf(AIPrompt::makeBatch(items, model::CategoryID::largeFiles, kEnglish));
        // The batch shows paths in abbreviated form, so that form is what gets removed from its
        // lines.
        const std::string path = model::PathDisplay::abbreviated(file);
        for (std::string line : batch) {
            // The path is removed first, and the name is then searched for in what is left; rfind
            // removes the last match, so a title placed earlier in the line is still found.
            for (const std::string& own : {path, name}) { // the path holds the name
                if (const auto at = line.rfind(own); at != std::string::npos) {
                    line.erase(at, own.size());
                }
            }
            EXPECT_FALSE(marked(line)) << line;
        }
        ASSERT_GE(batch.size(), 8u);
        // Batch items start at index 6 and are numbered from 1; the name keeps its marks, while
        // our title is compared in its copying form.
        EXPECT_TRUE(batch[6].starts_with("1. " + name + " \u2014 ")) << batch[6];
        EXPECT_TRUE(batch[7].starts_with("2. " + model::Text::forCopying(ours.title) + " \u2014 "))
            << batch[7];
    }
    // Restores the global language and typesetting for later tests, even though the loop changed
    // them.
    model::Translations::install("en");
    model::Text::setDisplayTypesetting(false);
}

TEST(AIPrompt, AListOf151ItemsNames150WithFourPathsEachInTildeForm) {
    const std::string& home = model::PathDisplay::home();
    ASSERT_FALSE(home.empty());
    // There are 151 items, one more than the 150 the batch lists, so the overflow line appears.
    std::vector<CleanupItem> items(151, itemWith(trashOf({home + "/a"})));
    // There are five paths, so the fifth becomes "…". home itself becomes "~", while home+"x/d" is
    // only a name prefix and stays in full.
    items[0] = itemWith(trashOf({home, home + "/b", "/srv/c", home + "x/d", home + "/e"}));
    items[1] = itemWith(trashOf({home + "/1", home + "/2", home + "/3", home + "/4"}));
    // An item with no paths gets no trailing path part on its line.
    items[2] = itemWith(model::EmptyTrash{});
    const auto lines = linesOf(AIPrompt::makeBatch(items, model::CategoryID::logs, kEnglish));
    // The expected count is six header lines, 150 item lines, one "(1 more not listed)" line and
    // three closing lines (blank, table request, language).
    ASSERT_EQ(lines.size(), 6u + 150u + 1u + 3u);
    EXPECT_EQ(lines[0],
              "I'm cleaning up my computer with Tarvik. For each item below, tell me whether "
              "it's safe to remove.");
    // The empty-trash item among them still leaves this everything-to-Trash wording, as expected
    // here.
    EXPECT_EQ(lines[3], "Removal: everything goes to the Trash (it can be put back until the Trash "
                        "is emptied).");
    EXPECT_EQ(lines[4], "Linux: Debian GNU/Linux 12, x86_64.");
    EXPECT_EQ(lines[6],
              "1. Old logs \u2014 1.5 MB \u2014 Written by nobody \u2014 ~; ~/b; /srv/c; " + home +
                  "x/d; \u2026");
    EXPECT_EQ(lines[7],
              "2. Old logs \u2014 1.5 MB \u2014 Written by nobody \u2014 ~/1; ~/2; ~/3; ~/4");
    EXPECT_EQ(lines[8], "3. Old logs \u2014 1.5 MB \u2014 Written by nobody");
    EXPECT_TRUE(lines[155].starts_with("150. ")) << lines[155];
    EXPECT_EQ(lines[156], "(1 more not listed)");
    EXPECT_EQ(lines[157], "");
    EXPECT_TRUE(lines[158].starts_with("Answer as a table: number, item, verdict"));
    EXPECT_EQ(lines[159], "Answer in English.");
}

TEST(AIPrompt, AToolRemovalAnywhereInTheListMakesSomeRemovalsPermanent) {
    std::vector<CleanupItem> items(160, itemWith(trashOf({"/x"})));
    // The one tool removal is item 160, beyond the 150 listed, yet it still changes the header's
    // removal line.
    items.back() = itemWith(model::SimulatorRuntime{"R"});
    const auto lines = linesOf(AIPrompt::makeBatch(items, model::CategoryID::logs, kEnglish));
    EXPECT_EQ(lines[3], "Removal: some items are removed permanently by their tool.");
    EXPECT_EQ(lines[156], "(10 more not listed)");
}

TEST(AIPrompt, AnEmptyListLeavesTwoEmptyLinesAfterTheSystemLine) {
    // Six header lines plus three closing lines make nine; the two empty lines are the header's
    // closing blank and the closing part's opening blank, with no item lines between.
    const auto lines = linesOf(AIPrompt::makeBatch({}, model::CategoryID::docker, kEnglish));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[4], "Linux: Debian GNU/Linux 12, x86_64.");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "");
}

TEST(AIPrompt, TheLastLineNamesThePersonsLanguageWhenTheInterfaceShowsAnother) {
    // Only the English answer line is translated, so "Antworte auf Deutsch." marks the interface's
    // own translated line, while an English "Answer in …" line naming a language marks the
    // person's language.
    model::Text::setTranslator([](std::string_view key, std::string_view,
                                  std::optional<std::int64_t>) -> std::optional<std::string> {
        if (key == "Answer in English.") {
            return "Antworte auf Deutsch.";
        }
        return std::nullopt;
    });
    struct Case {
        std::optional<std::string> person;
        std::string interface;
        std::string expected;
    };
    // The same language with another region (pt_PT, pt-BR) still uses the interface line. An
    // unknown locale falls back to "Answer in English.", and a locale written with a script subtag
    // (zh-Hant) still gets a name.
    const std::vector<Case> cases = {
        {"de_DE.UTF-8", "de", "Antworte auf Deutsch."}, {"fr_FR.UTF-8", "en", "Answer in French."},
        {"pt_PT", "pt-BR", "Antworte auf Deutsch."}, // same language: the interface's own line
        {std::nullopt, "en", "Antworte auf Deutsch."},  {std::nullopt, "ja", "Answer in English."},
        {"qq_QQ", "en", "Answer in English."}, // no known name
        {"zh-Hant", "en", "Answer in Chinese."},
    };
    for (const Case& test : cases) {
        const AIPrompt::Environment environment{"S", "M", test.person, test.interface};
        EXPECT_EQ(AIPrompt::answerLanguageLine(environment), test.expected)
            << test.person.value_or("none") << " / " << test.interface;
    }
    // Clears the translator so later tests get untranslated text.
    model::Text::setTranslator({});
}

} // namespace
} // namespace tarvik::services
