// The dashboard: what its tiles and recent cleanups say, and how its header, progress panel and
// category lines follow the model through scans, rescans and cleanups.

#include "../app/AppTestKit.h"
#include "ViewsTestKit.h"

#include "app/CleanupSession.h"
#include "app/InterfaceLanguage.h"
#include "model/CleanerGroup.h"
#include "model/RelativeDate.h"
#include "model/Text.h"
#include "model/Translations.h"
#include "views/look/ElidedLabel.h"
#include "views/look/NoteBanner.h"
#include "views/look/Texts.h"
#include "views/shell/AppShell.h"
#include "views/shell/CategoryLine.h"
#include "views/shell/DashboardLines.h"
#include "views/shell/DashboardTile.h"
#include "views/shell/MainWindow.h"
#include "views/shell/OverviewView.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace tarvik::views {
namespace {

using model::CategoryID;
using services::StatsStore;
using namespace std::chrono_literals;

// Tests the dashboard in two layers. The first layer is DashboardLines' text builders (history
// lines, the three tiles, counts in several languages) and DashboardTile's wrapping, called
// directly with fixed numbers. The second is a live OverviewView over two fake scanners, driven
// through scans, stops, rescans and cleanup sessions while the header buttons, the Return
// shortcut, the progress panel with its poll timer, the category lines and the tiles are checked.
// Widgets are found by object name, so names such as "dashboard.scan" or "tile.figure" are part of
// what the tests hold the views to. Tests that switch language restore English at their end so
// later tests read English text. record builds a cleanup record dated 1,700,000,000 s, so every
// record shares one date and only its id tells it apart.
StatsStore::CleanupRecord record(std::int64_t trash, std::int64_t tools, std::int64_t items,
                                 std::string id = "A") {
    return {std::move(id), StatsStore::Date(1'700'000'000s), trash, tools, items};
}

TEST(DashboardHistory, ShowsTheSixNewestWithDividersBetweenLinesOnly) {
    // One record gives one line and no divider, since dividers sit only between lines. Zero tool
    // bytes leave the tools text empty, and 5,000,000 bytes read as "5 MB" in decimal units.
    const auto one = DashboardLines::history({record(5'000'000, 0, 1)});
    ASSERT_EQ(one.size(), 1U);
    EXPECT_FALSE(one[0].divider);
    EXPECT_EQ(one[0].items, QStringLiteral("1 item"));
    EXPECT_EQ(one[0].tools, QString());
    EXPECT_EQ(one[0].total, QStringLiteral("5 MB"));
    EXPECT_EQ(one[0].date, DashboardLines::shortDateTime(StatsStore::Date(1'700'000'000s)));

    // Seven records with ids "0" to "6" and 2 to 8 items. History keeps the first six in the given
    // order, so the list is taken as newest first and id "6" drops out.
    std::vector<StatsStore::CleanupRecord> seven;
    for (int index = 0; index < 7; ++index) {
        seven.push_back(record(1'000'000, 0, index + 2, std::to_string(index)));
    }
    const auto six = DashboardLines::history(seven);
    ASSERT_EQ(six.size(), 6U);
    for (std::size_t index = 0; index < six.size(); ++index) {
        EXPECT_EQ(six[index].id, QString::number(index));
        EXPECT_EQ(six[index].divider, index < 5) << index;
    }
    EXPECT_EQ(six[0].items, QStringLiteral("2 items"));
    // An empty history yields no lines at all.
    EXPECT_TRUE(DashboardLines::history({}).empty());
}

TEST(DashboardHistory, NamesToolBytesAndAddsThemToTheTotal) {
    // Worked totals: 2,000,000,000 trash plus 500,000,000 tool bytes give 2.5 GB, and 0 plus
    // 3,000,000 give 3 MB. The third record would overflow a plain int64 sum.
    const auto lines =
        DashboardLines::history({record(2'000'000'000, 500'000'000, 4), record(0, 3'000'000, 1),
                                 record(std::numeric_limits<std::int64_t>::max(), 1, 1)});
    EXPECT_EQ(lines[0].tools, QStringLiteral("· 500 MB removed by tools"));
    EXPECT_EQ(lines[0].total, QStringLiteral("2.5 GB"));
    EXPECT_EQ(lines[1].tools, QStringLiteral("· 3 MB removed by tools"));
    EXPECT_EQ(lines[1].total, QStringLiteral("3 MB"));
    // A damaged statistics file can't make the sum wrap around.
    EXPECT_EQ(DashboardLines::sum(std::numeric_limits<std::int64_t>::max(), 1),
              std::numeric_limits<std::int64_t>::max());
    // A wrapped signed sum would turn negative, so the third line's total must not start with a
    // minus sign.
    EXPECT_FALSE(lines[2].total.startsWith(QLatin1Char('-')));
}

// One disk tile expectation: the optional disk reading, the tone, the expected used share (absent
// when there is no bar) and the figure text.
struct DiskCase {
    std::optional<model::DiskSpace> disk;
    DashboardLines::Tone tone;
    std::optional<double> share;
    QString figure;
};

TEST(DashboardTiles, DiskTileTurnsToDangerBelowATenthFree) {
    using Tone = DashboardLines::Tone;
    // The first DiskSpace field is the total and the second the free bytes. With 100 of 1,000 free
    // (exactly a tenth) the tile stays normal at 0.9 used, while 99 free turns it to danger. A
    // zero total is danger with share 0, free above total clamps the share to 0, negative values
    // read as danger and full, and no disk gives a muted tile with an em dash.
    const DiskCase cases[] = {
        {model::DiskSpace{1'000, 100}, Tone::normal, 0.9, QStringLiteral("100 bytes")},
        {model::DiskSpace{1'000, 99}, Tone::danger, 0.901, QStringLiteral("99 bytes")},
        {model::DiskSpace{0, 0}, Tone::danger, 0.0, QStringLiteral("0 bytes")},
        {model::DiskSpace{1'000, 2'000}, Tone::normal, 0.0, QStringLiteral("2 KB")},
        {model::DiskSpace{-5, -10}, Tone::danger, 1.0, QStringLiteral("-10 bytes")},
        {std::nullopt, Tone::muted, std::nullopt, QStringLiteral("\u2014")},
    };
    for (const DiskCase& item : cases) {
        // Tone and figure are checked for every case; the share is compared only when one is
        // expected.
        const DashboardLines::Tile tile = DashboardLines::disk(item.disk);
        EXPECT_EQ(tile.tone, item.tone) << tile.figure.toStdString();
        EXPECT_EQ(tile.figure, item.figure);
        ASSERT_EQ(tile.usedShare.has_value(), item.share.has_value());
        if (item.share) {
            EXPECT_NEAR(*tile.usedShare, *item.share, 1e-9) << tile.figure.toStdString();
        }
        // The line under the figure is empty only when the disk reading is missing.
        EXPECT_EQ(tile.line.isEmpty(), !item.disk.has_value());
    }
    // The line names the total capacity, here the first field's 500,000,000,000 bytes.
    EXPECT_EQ(DashboardLines::disk(model::DiskSpace{500'000'000'000, 1}).line,
              QStringLiteral("available of 500 GB"));
    // An empty volume name falls back to "Home Disk"; any other name is shown as given.
    EXPECT_EQ(DashboardLines::diskTitle(""), QStringLiteral("Home Disk"));
    EXPECT_EQ(DashboardLines::diskTitle("Data"), QStringLiteral("Data"));
}

TEST(DashboardTiles, CleanedAndLastScanTellTheStoredStatistics) {
    // A model with no scanners, used only for its clock, which lastScan needs for relative times.
    auto model = testing::makeModel(testing::fakeEnvironment({}));
    StatsStore::Stats stats;
    stats.firstUse = StatsStore::Date(1'600'000'000s);
    // Only firstUse is set and the counts are zero, so the tile shows "0 bytes" with the
    // first-cleanup sentence and no share bar.
    EXPECT_EQ(DashboardLines::cleaned(stats),
              (DashboardLines::Tile{QStringLiteral("0 bytes"), DashboardLines::Tone::normal,
                                    QStringLiteral("Your first cleanup will show up here."),
                                    std::nullopt}));
    // Without a stored last scan the tile reads "Not yet" in the muted tone and explains that
    // scanning only reads.
    EXPECT_EQ(DashboardLines::lastScan(*model, stats),
              (DashboardLines::Tile{
                  QStringLiteral("Not yet"), DashboardLines::Tone::muted,
                  QStringLiteral("A scan only reads. You choose what goes to the Trash."),
                  std::nullopt}));

    stats.cleanups = 1;
    stats.itemsRemoved = 3;
    stats.cleanedBytes = 42'000'000;
    // 42,000,000 bytes give "42 MB". The line uses the singular for one cleanup and the plural for
    // three items, then appends firstUse's short date.
    const auto cleaned = DashboardLines::cleaned(stats);
    EXPECT_EQ(cleaned.figure, QStringLiteral("42 MB"));
    EXPECT_EQ(cleaned.line, QStringLiteral("1 cleanup · 3 items since ") +
                                DashboardLines::shortDate(stats.firstUse));

    // The model's clock stands at 1,700,000,000 s: a scan ended 20 s before it, in under 1 s.
    stats.lastScan = StatsStore::ScanSummary{StatsStore::Date(1'699'999'980s), 0, 7'000'000, {}};
    const auto lastScan = DashboardLines::lastScan(*model, stats);
    EXPECT_EQ(lastScan.figure, QStringLiteral("7 MB"));
    EXPECT_EQ(lastScan.tone, DashboardLines::Tone::normal);
    EXPECT_EQ(lastScan.line, QStringLiteral("found just now · took 0 s"));
}

// Each count of the cleaned tile takes its own form: one cleanup can sit beside five items.
TEST(DashboardLines, TheCleanedTileCountsInEachLanguagesForms) {
    // One language's expected cleaned-tile line for a pair of counts, cut before the date so the
    // date format plays no part.
    struct Case {
        const char* language;
        std::int64_t cleanups;
        std::int64_t items;
        const char* line; // before the date
    };
    // Each count picks its own plural form. German has 1 Objekt but 5 Objekte; Russian has 21
    // объект (21 takes the singular form) but 5 объектов.
    const Case cases[] = {
        {"en", 1, 1, "1 cleanup \u00B7 1 item since "},
        {"en", 2, 5, "2 cleanups \u00B7 5 items since "},
        {"de", 1, 1, "1 Bereinigung \u00B7 1 Objekt seit "},
        {"de", 1, 5, "1 Bereinigung \u00B7 5 Objekte seit "},
        {"ru", 1, 21, "1 очистка \u00B7 21 объект с "},
        {"ru", 2, 5, "2 очистки \u00B7 5 объектов с "},
    };
    for (const Case& test : cases) {
        // Each case installs its language first, and the install must succeed or the comparison
        // would run against English.
        ASSERT_TRUE(model::Translations::install(test.language)) << test.language;
        StatsStore::Stats stats;
        stats.cleanups = test.cleanups;
        stats.itemsRemoved = test.items;
        // firstUse keeps its default value; the expected text appends the same shortDate, so only
        // the counted words are compared.
        EXPECT_EQ(DashboardLines::cleaned(stats).line,
                  QString::fromUtf8(test.line) + DashboardLines::shortDate(stats.firstUse))
            << test.language << " " << test.cleanups << "/" << test.items;
    }
    // English goes back in so later tests compare English strings.
    model::Translations::install("en");
}

// A dashboard over two fake scanners, one per group, each filling all its categories.
class DashboardView : public ::testing::Test {
protected:
    // Makes sure the widget application exists before any test builds a widget.
    void SetUp() override { testing::widgetApplication(); }

    // adjust runs on the environment before the model is built, so a test can swap the disk-access
    // probe or preload stored statistics.
    void make(std::function<void(app::AppEnvironment&)> adjust = {}) {
        model::ScanResults found;
        // Only projects gets an item, of 2,000,000 bytes. try_emplace gives every other developer
        // category an empty result without overwriting projects.
        found[CategoryID::projects] =
            testing::outputOf({testing::trashItem("target", CategoryID::projects, {}, 2'000'000)});
        for (const CategoryID category : model::categories(model::CleanerGroup::developer)) {
            found.try_emplace(category);
        }
        m_developer = std::make_unique<testing::FakeScanner>(
            model::categories(model::CleanerGroup::developer), found);
        // The everyday scanner has no results; tests call hold() on it to keep a scan open.
        m_everyday = std::make_unique<testing::FakeScanner>(
            model::categories(model::CleanerGroup::everyday));
        auto environment = testing::fakeEnvironment({m_developer.get(), m_everyday.get()});
        if (adjust) {
            adjust(environment);
        }
        m_model = testing::makeModel(std::move(environment));
        // The view is sized, shown and activated so Return reaches its shortcut. The wait's result
        // is ignored and the wait is bounded by kHangGuardMs.
        m_view = std::make_unique<OverviewView>(*m_model);
        m_view->resize(1000, 900);
        m_view->show();
        m_view->activateWindow();
        static_cast<void>(QTest::qWaitForWindowActive(m_view.get(), testing::kHangGuardMs));
    }

    QPushButton* scan() {
        return m_view->findChild<QPushButton*>(QStringLiteral("dashboard.scan"));
    }
    QPushButton* stop() {
        return m_view->findChild<QPushButton*>(QStringLiteral("dashboard.stop"));
    }
    QShortcut* returnKey() {
        return m_view->findChild<QShortcut*>(QStringLiteral("dashboard.return"));
    }
    // Returns nullptr when no widget of that name exists.
    QWidget* part(const QString& name) { return m_view->findChild<QWidget*>(name); }
    // A missing parent or label yields "<missing>" rather than a crash, so it shows up as a failed
    // comparison.
    QString label(const QString& parent, const QString& name) {
        auto* widget = part(parent);
        auto* found = widget ? widget->findChild<QLabel*>(name) : nullptr;
        return found ? found->text() : QStringLiteral("<missing>");
    }
    QTimer* pollTimer() {
        return m_view->findChild<QTimer*>(QStringLiteral("dashboard.progress.timer"));
    }
    // Category lines are named "dashboard.line." followed by the category's raw value.
    CategoryLine* line(CategoryID category) {
        return m_view->findChild<CategoryLine*>(QStringLiteral("dashboard.line.") +
                                                QString::fromUtf8(model::rawValue(category)));
    }

    // The header: which button shows, its text, whether it and Return are enabled.
    struct Header {
        QString shown;
        bool enabled;
        bool returnEnabled;
        friend bool operator==(const Header&, const Header&) = default;
        friend std::ostream& operator<<(std::ostream& out, const Header& header) {
            return out << header.shown.toStdString() << (header.enabled ? " enabled" : " disabled")
                       << (header.returnEnabled ? ", Return on" : ", Return off");
        }
    };
    // Reads whichever of Scan or Stop is visible; if neither shows, the text is empty, yet enabled
    // state is still read from Stop.
    Header header() {
        QPushButton* shown = scan()->isVisible() ? scan() : stop();
        return {shown->isVisible() ? shown->text() : QString(), shown->isEnabled(),
                returnKey()->isEnabled()};
    }

    std::unique_ptr<testing::FakeScanner> m_developer;
    std::unique_ptr<testing::FakeScanner> m_everyday;
    std::unique_ptr<app::AppModel> m_model;
    std::unique_ptr<OverviewView> m_view;
};

TEST(DashboardTile, ALineWrapsBetweenWordsButNeverInsideANumberWithItsUnitOrDate) {
    // Joins with U+00A0, a no-break space, so each expected string spells out where a break is
    // forbidden.
    const auto glued = [](const QStringList& parts) { return parts.join(QChar(0x00A0)); };
    struct Case {
        QString line;
        QString kept;
    };
    // A number stays glued to its unit and neighbours, while "available of" keeps its ordinary
    // space. In the fourth case the spaces around the middle dot and before "since" stay
    // breakable. A sentence without numbers comes back unchanged.
    for (const Case& test :
         {Case{QStringLiteral("took 25 s"),
               glued({QStringLiteral("took"), QStringLiteral("25"), QStringLiteral("s")})},
          Case{QStringLiteral("since 15 Dec 2026"),
               glued({QStringLiteral("since"), QStringLiteral("15"), QStringLiteral("Dec"),
                      QStringLiteral("2026")})},
          Case{
              QStringLiteral("available of 1.2 GB"),
              glued({QStringLiteral("available of"), QStringLiteral("1.2"), QStringLiteral("GB")})},
          // Each fact keeps its numbers; the separator between two is left to the line.
          Case{QStringLiteral("2 cleanups · 5 items since 15 Dec 2026"),
               glued(
                   {QStringLiteral("2"), QStringLiteral("cleanups · 5"), QStringLiteral("items")}) +
                   u' ' +
                   glued({QStringLiteral("since"), QStringLiteral("15"), QStringLiteral("Dec"),
                          QStringLiteral("2026")})},
          Case{QStringLiteral("Your first cleanup will show up here."),
               QStringLiteral("Your first cleanup will show up here.")}}) {
        EXPECT_EQ(DashboardTile::keepNumbersWhole(test.line), test.kept) << test.line.toStdString();
    }
}

// A tile's line wraps as the category headers' do: between its facts, with the separator never
// ending or starting a line, and a sentence between its words; the tile is as tall as its lines.
TEST(DashboardTile, ALineWrapsBetweenItsFactsAndNeverAtTheSeparator) {
    // The same checks run in English, German and Japanese, whose spacing and line breaking differ.
    QApplication& application = testing::widgetApplication();
    const auto now = std::chrono::system_clock::now();
    for (const char* language : {"en", "de", "ja"}) {
        SCOPED_TRACE(language);
        app::InterfaceLanguage::install(language, application);
        // The last-scan line for a scan that ended 3 hours ago and took 41 s, built with the same
        // translated pattern the dashboard uses.
        const QString found = qs(model::Text::localizedCount(
            "found %@ · took %lld s", "found %@ · took %lld s",
            "Dashboard, last-scan tile: %@ is when the scan ended, a relative time such as "
            "\"2 minutes ago\" (not a size); %lld is how many seconds the scan took",
            41, {model::relativeDescription(now - 3h, now), std::int64_t{41}}));
        const QString sentence = text("Your first cleanup will show up here.",
                                      "Dashboard, cleaned tile, before any cleanup");
        for (const QString& line : {found, sentence}) {
            // A fresh tile for each line, so no width or layout state carries over between texts.
            DashboardTile tile(QStringLiteral("Last scan"), QStringLiteral("clock"));
            tile.setContent(
                {QStringLiteral("1.2 GB"), DashboardLines::Tone::normal, line, std::nullopt});
            tile.show();
            auto* label = tile.findChild<QLabel*>(QStringLiteral("tile.line"));
            ASSERT_TRUE(label);
            bool wrapped = false;
            // Widens the tile from its minimum hint to 420 px in 6 px steps. Posted events are
            // flushed after each resize so the label's layout is applied before its drawn lines
            // are read.
            for (int width = tile.minimumSizeHint().width(); width <= 420; width += 6) {
                tile.resize(width, 600);
                testing::flushPostedEvents();
                const QStringList lines = testing::drawnLines(*label);
                SCOPED_TRACE(width);
                SCOPED_TRACE(lines.join(QStringLiteral(" | ")).toStdString());
                wrapped = wrapped || lines.size() > 1;
                for (const QString& drawn : lines) {
                    // No drawn line may start or end with the middle dot U+00B7 separator.
                    EXPECT_FALSE(drawn.startsWith(QChar(0x00B7)));
                    EXPECT_FALSE(drawn.endsWith(QChar(0x00B7)));
                }
                // The label must be tall enough for every drawn line: height at least lineSpacing
                // times the number of lines.
                EXPECT_GE(label->contentsRect().height(),
                          label->fontMetrics().lineSpacing() * static_cast<int>(lines.size()));
            }
            // At least one width must make the line wrap, or the separator checks above proved
            // nothing.
            EXPECT_TRUE(wrapped) << "no width made the line wrap: " << line.toStdString();
        }
    }
    testing::restoreEnglish();
}

TEST_F(DashboardView, FirstLaunchShowsTheEmptyFormsAndTheAccessNote) {
    // A shared atomic lets the test flip the access probe after the view is built; the lambda
    // keeps it alive.
    auto access = std::make_shared<std::atomic<bool>>(false);
    make([access](app::AppEnvironment& environment) {
        environment.hasFullDiskAccess = [access] { return access->load(); };
    });
    // First launch: the header shows an enabled Scan button and Return is enabled too.
    EXPECT_EQ(header(), (Header{QStringLiteral("Scan"), true, true}));
    EXPECT_FALSE(stop()->isVisible());
    ASSERT_TRUE(part(QStringLiteral("dashboard.fullDiskAccess")));
    EXPECT_TRUE(part(QStringLiteral("dashboard.fullDiskAccess"))->isVisible());
    EXPECT_TRUE(part(QStringLiteral("dashboard.openSettings"))->isVisible());
    EXPECT_TRUE(m_view->findChild<NoteBanner*>()->text().startsWith(
        QStringLiteral("Optional: Full Disk Access lets Tarvik include Safari's cache")));

    EXPECT_EQ(label(QStringLiteral("dashboard.tile.cleaned"), QStringLiteral("tile.figure")),
              QStringLiteral("0 bytes"));
    EXPECT_EQ(label(QStringLiteral("dashboard.tile.cleaned"), QStringLiteral("tile.line")),
              QStringLiteral("Your first cleanup will show up here."));
    EXPECT_EQ(label(QStringLiteral("dashboard.tile.lastScan"), QStringLiteral("tile.figure")),
              QStringLiteral("Not yet"));
    EXPECT_EQ(label(QStringLiteral("dashboard.tile.disk"), QStringLiteral("tile.title")),
              QStringLiteral("Home Disk"));
    // The disk tile reads 100 GB free of 500 GB from the fake environment's disk.
    EXPECT_EQ(label(QStringLiteral("dashboard.tile.disk"), QStringLiteral("tile.figure")),
              QStringLiteral("100 GB"));
    // The label holds the no-break-space form, so the expected text goes through keepNumbersWhole
    // too.
    EXPECT_EQ(label(QStringLiteral("dashboard.tile.disk"), QStringLiteral("tile.line")),
              DashboardTile::keepNumbersWhole(QStringLiteral("available of 500 GB")));
    // All three tiles stand one height, whatever their content.
    EXPECT_EQ(part(QStringLiteral("dashboard.tile.cleaned"))->height(),
              part(QStringLiteral("dashboard.tile.disk"))->height());

    // Before any scan the storage panel shows, while the progress panel, the history and the group
    // total stay hidden and the projects line has no size.
    EXPECT_TRUE(part(QStringLiteral("storagePanel"))->isVisible());
    EXPECT_FALSE(part(QStringLiteral("dashboard.progress"))->isVisible());
    EXPECT_FALSE(part(QStringLiteral("dashboard.history"))->isVisible());
    EXPECT_TRUE(part(QStringLiteral("dashboard.group.developer"))->isVisible());
    EXPECT_FALSE(m_view->findChild<QLabel*>(QStringLiteral("dashboard.group.total"))->isVisible());
    EXPECT_EQ(line(CategoryID::projects)->sizeText(), QString());

    // The note goes when a later probe finds access.
    access->store(true);
    // The model probes again; TRY_EXPECT waits because the note may hide only after queued
    // updates.
    m_model->refreshSystemState();
    TRY_EXPECT_TRUE(!part(QStringLiteral("dashboard.fullDiskAccess"))->isVisible());
}

TEST_F(DashboardView, ScanButtonAndReturnFollowScansRescansAndCleanups) {
    make();
    // Holding the everyday scanner keeps the scan running, so the scanning state can be inspected.
    m_everyday->hold();
    // Return on the view starts the scan through the dashboard's shortcut.
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    TRY_EXPECT_TRUE(m_model->isScanning());
    EXPECT_EQ(header(), (Header{QStringLiteral("Stop"), true, false}));
    EXPECT_TRUE(part(QStringLiteral("dashboard.progress"))->isVisible());

    // Return does nothing while Stop shows; Stop stays until the scan has wound down.
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    EXPECT_TRUE(m_model->isScanning());
    // Stop is clicked only once the held scanner reports one waiting call.
    TRY_EXPECT_EQ(m_everyday->waiting(), 1);
    stop()->click();
    TRY_EXPECT_TRUE(!m_model->isScanning());
    // After a scan has run, the idle button reads "Scan Again".
    EXPECT_EQ(header(), (Header{QStringLiteral("Scan Again"), true, true}));
    EXPECT_FALSE(part(QStringLiteral("dashboard.progress"))->isVisible());

    // A rescan disables the button without a Stop or a progress panel.
    m_model->rescan(CategoryID::appCaches);
    TRY_EXPECT_EQ(m_everyday->waiting(), 1);
    EXPECT_EQ(header(), (Header{QStringLiteral("Scan Again"), false, false}));
    EXPECT_FALSE(part(QStringLiteral("dashboard.progress"))->isVisible());
    // Return during a rescan starts nothing, and isScanning stays false because a rescan is not a
    // full scan.
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    EXPECT_FALSE(m_model->isScanning());
    // Releasing the scanner ends the rescan, and the header comes back enabled.
    m_everyday->release();
    TRY_EXPECT_EQ(header(), (Header{QStringLiteral("Scan Again"), true, true}));

    // The cleanup sheet, open in any phase, disables it too.
    auto session = std::make_shared<app::CleanupSession>(std::vector<model::CleanupItem>{});
    app::AppModelTestAccess::setCleanup(*m_model, session);
    for (const auto phase :
         {app::CleanupSession::Phase::confirming, app::CleanupSession::Phase::running,
          app::CleanupSession::Phase::finished}) {
        // Every phase, from confirming to finished, keeps the header and Return disabled.
        session->setPhase(phase);
        EXPECT_EQ(header(), (Header{QStringLiteral("Scan Again"), false, false}));
    }
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    EXPECT_FALSE(m_model->isScanning());
    // Removing the session enables the header again at once.
    app::AppModelTestAccess::setCleanup(*m_model, nullptr);
    EXPECT_EQ(header(), (Header{QStringLiteral("Scan Again"), true, true}));

    // A scan that runs to its end: its sizes reach the lines and the last-scan tile.
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    TRY_EXPECT_TRUE(m_model->isScanning());
    TRY_EXPECT_TRUE(!m_model->isScanning());
    // projects shows the fake 2 MB. xcode was scanned with nothing found and shows an em dash,
    // unlike the empty text before any scan.
    EXPECT_EQ(line(CategoryID::projects)->sizeText(), QStringLiteral("2 MB"));
    EXPECT_EQ(line(CategoryID::xcode)->sizeText(), QStringLiteral("\u2014"));
    // The last-scan tile takes the scan's total, here the 2 MB from projects.
    EXPECT_EQ(label(QStringLiteral("dashboard.tile.lastScan"), QStringLiteral("tile.figure")),
              QStringLiteral("2 MB"));
}

TEST_F(DashboardView, ProgressPanelCountsReadyCategoriesAndPollsOnlyWhileShown) {
    make();
    m_everyday->hold();
    m_model->startScan();
    auto* title = m_view->findChild<QLabel*>(QStringLiteral("dashboard.progress.title"));
    auto* detail = m_view->findChild<ElidedLabel*>(QStringLiteral("dashboard.progress.detail"));
    ASSERT_TRUE(title && detail && pollTimer());
    // The developer scanner returns at once while the held everyday scanner keeps its categories
    // pending, which fixes the ready count below 22.
    TRY_EXPECT_EQ(title->text(), QStringLiteral("Scanning… 10 of 22 categories ready"));
    EXPECT_EQ(detail->text(), QStringLiteral("0 files checked"));
    EXPECT_TRUE(line(CategoryID::appCaches)->isSpinning());
    // The group total already shows the 2 MB that projects found while the scan is still running.
    EXPECT_EQ(m_view->findChild<QLabel*>(QStringLiteral("dashboard.group.total"))->text(),
              QStringLiteral("2 MB found"));

    // One entry gives the singular "file". 5,000 entries with a folder append the folder after a
    // middle dot. TRY is needed because the detail updates on the poll timer.
    m_model->progress()->addEntries(1);
    TRY_EXPECT_EQ(detail->text(), QStringLiteral("1 file checked"));
    m_model->progress()->addEntries(4'999);
    m_model->progress()->setFolder("~/Projects/app");
    TRY_EXPECT_EQ(detail->text(), QStringLiteral("5000 files checked · ~/Projects/app"));
    EXPECT_TRUE(pollTimer()->isActive());

    // Another screen shows: nothing polls until the dashboard shows again.
    m_view->hide();
    EXPECT_FALSE(pollTimer()->isActive());
    m_model->progress()->addEntries(1);
    m_view->show();
    EXPECT_TRUE(pollTimer()->isActive());
    EXPECT_EQ(detail->text(), QStringLiteral("5001 files checked · ~/Projects/app"));

    // Once the scan ends, the panel hides and the timer stops even though the view is shown.
    m_everyday->release();
    TRY_EXPECT_TRUE(!m_model->isScanning());
    EXPECT_FALSE(part(QStringLiteral("dashboard.progress"))->isVisible());
    EXPECT_FALSE(pollTimer()->isActive());
}

TEST_F(DashboardView, LinesShowStoredSizesAndOpenTheirCategoryThroughTheGuard) {
    // The statistics are encoded into defaults under kKey before the model is built, so the view
    // starts as it would after a relaunch.
    make([](app::AppEnvironment& environment) {
        StatsStore::Stats stats;
        stats.firstUse = StatsStore::Date(1'600'000'000s);
        // The scan date is 3,600 s before the model's clock at 1,700,000,000 s, which gives "1
        // hour ago" in the group total.
        stats.lastScan = StatsStore::ScanSummary{StatsStore::Date(1'699'996'400s),
                                                 12,
                                                 3'000'000,
                                                 {{"projects", 3'000'000}, {"xcode", 0}}};
        stats.history = {record(1'000'000, 0, 1, "0F8D4E0C-2B4B-4E8E-9C53-3F0D2A1B7C11")};
        environment.defaults->setValue(StatsStore::kKey, *StatsStore::encode(stats));
    });
    // projects shows its stored 3 MB; xcode's stored zero shows no size rather than "0 bytes".
    EXPECT_EQ(line(CategoryID::projects)->sizeText(), QStringLiteral("3 MB"));
    EXPECT_EQ(line(CategoryID::xcode)->sizeText(), QString());
    EXPECT_EQ(m_view->findChild<QLabel*>(QStringLiteral("dashboard.group.total"))->text(),
              QStringLiteral("3 MB at the last scan, 1 hour ago"));
    EXPECT_TRUE(part(QStringLiteral("dashboard.history"))->isVisible());
    // One stored record gives one history line and no divider.
    EXPECT_EQ(m_view->findChildren<QWidget*>(QStringLiteral("dashboard.history.line")).size(), 1);
    EXPECT_TRUE(
        m_view->findChildren<QWidget*>(QStringLiteral("dashboard.history.divider")).empty());

    // Clicking the xcode line moves the model's destination to that category's page.
    QTest::mouseClick(line(CategoryID::xcode), Qt::LeftButton);
    EXPECT_EQ(m_model->destination(), app::SidebarDestination::category(CategoryID::xcode));
}

// Russian runs long: the dashboard after a relaunch, with its statistics, the access note and
// a group card's "at the last scan" line, fits the window at its default and minimum sizes.
TEST(DashboardInRussian, FitsTheWindowAtTheDefaultAndMinimumSizes) {
    QApplication& application = testing::widgetApplication();
    // Russian is installed before any widget exists, so every text is built in Russian from the
    // start.
    app::InterfaceLanguage::install("ru", application);
    testing::FakeScanner developer(model::categories(model::CleanerGroup::developer));
    testing::FakeScanner everyday(model::categories(model::CleanerGroup::everyday));
    auto environment = testing::fakeEnvironment({&developer, &everyday});
    // No disk access, so the access note shows and takes space.
    environment.hasFullDiskAccess = [] { return false; };
    StatsStore::Stats stats;
    const StatsStore::Date now = environment.now();
    // Forty days of use with large counts and byte totals make the tiles' texts about as long as
    // they get.
    stats.firstUse = now - std::chrono::hours(24 * 40);
    stats.cleanups = 12;
    stats.itemsRemoved = 1'864;
    stats.cleanedBytes = 148'300'000'000;
    stats.lastScan = StatsStore::ScanSummary{
        now - 4min, 41, 297'700'000, {{"projects", 297'700'000}, {"logs", 1'200'000}}};
    stats.history = {
        record(2'400'000'000, 5'300'000'000, 1'212, "6F9619FF-8B86-D011-B42D-00C04FC964FF")};
    environment.defaults->setValue(StatsStore::kKey, *StatsStore::encode(stats));
    auto model = testing::makeModel(std::move(environment));
    {
        // The shell lives in its own scope, so its windows are destroyed before English is
        // restored.
        AppShell shell(*model);
        MainWindow& window = shell.mainWindow();
        window.show();
        // Both the default and the minimum window sizes are checked.
        for (const QSize size : {QSize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight),
                                 QSize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight)}) {
            window.resize(size);
            // The resize may apply late, so the test waits for the window to reach the size and
            // settles layouts before measuring.
            ASSERT_TRUE(testing::waitFor([&] { return window.size() == size; }));
            testing::settleLayouts(window);
            const auto* total =
                testing::findVisible<QLabel>(window, QStringLiteral("dashboard.group.total"));
            ASSERT_TRUE(total);
            // The group total must use the Russian "at the last scan" form, which comes from the
            // stored summary.
            EXPECT_TRUE(total->text().contains(QStringLiteral("при последнем сканировании")))
                << total->text().toStdString();
            // No widget may be wider than its parent, and no text may be cut off; each failure
            // lists the offending widgets.
            const QStringList wide = testing::widerThanTheirParents(window);
            EXPECT_TRUE(wide.isEmpty()) << size.width() << "×" << size.height() << ": "
                                        << wide.join(QStringLiteral("; ")).toStdString();
            const QStringList cut = testing::cutTexts(window);
            EXPECT_TRUE(cut.isEmpty()) << size.width() << "×" << size.height() << ": "
                                       << cut.join(QStringLiteral(" | ")).toStdString();
        }
    }
    // English goes back in so later tests compare English strings.
    testing::restoreEnglish();
}

} // namespace
} // namespace tarvik::views
