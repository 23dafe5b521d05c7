// The about screen over a real model: the version line, the language choice and its restart row,
// the updates panel in each state (with fake check, install and relaunch), sharing and links.

#include "views/settings/AboutView.h"

#include "../../app/AppTestKit.h"
#include "../ViewsTestKit.h"
#include "SettingsTestKit.h"

#include "app/Clipboard.h"
#include "model/AppLanguage.h"
#include "platform/UserDefaults.h"
#include "views/look/Buttons.h"
#include "views/look/Spinner.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

namespace tarvik::views {
namespace {

using services::UpdateChecker;
using Release = UpdateChecker::Release;

// Keeps every text the model puts on the clipboard, in order, so a share test can compare the
// whole list of copies at once.
class RecordingClipboard final : public app::Clipboard {
public:
    void setText(const QString& text) override { texts.append(text); }
    QStringList texts;
};

// The update services: each answer is set by the test; a held call waits for release.
struct FakeUpdates {
    // Guards result and installFailure, the two answers that are not atomic: the test writes them
    // while the fake check and install callbacks read them, possibly from another thread.
    std::mutex mutex;
    // With no answer set, a check reports up to date.
    UpdateChecker::Result result = UpdateChecker::UpToDate{};
    // Empty means the install succeeds; a message makes the fake install report that failure.
    std::optional<std::string> installFailure;
    // While true, each fake check and install call blocks in wait(), so a test can look at the
    // panel mid-operation; TearDown clears it so no call is left blocked.
    std::atomic<bool> held{false};
    // Read on each canInstallHere call, so a test can change it between checks.
    std::atomic<bool> canInstallHere{true};
    // When true, the fake relaunch calls onFailure instead of quit.
    std::atomic<bool> relaunchFails{false};
    // Counts every relaunch call, whether it ends in quit or in onFailure.
    std::atomic<int> relaunches{0};

    // Polls every 5 ms with no time limit; it returns only once the test clears held.
    void wait() const {
        while (held.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

// Builds release 2.0, build 200; by default it has a disk image on the update host set in start()
// and no page. Passing nullopt for either leaves that URL unset.
Release release(std::optional<std::string> dmg = "https://example.test/downloads/Tarvik-2.dmg",
                std::optional<std::string> page = std::nullopt) {
    Release result;
    result.version = "2.0";
    result.build = 200;
    if (dmg) {
        result.dmg = services::Url::parse(*dmg);
    }
    if (page) {
        result.url = services::Url::parse(*page);
    }
    // 64 characters, the length of a SHA-256 digest written in hex.
    result.sha256 = std::string(64, 'a');
    return result;
}

// The fakes live behind shared_ptr, and the environment lambdas capture copies of those pointers,
// so the callbacks stay valid as long as the model holds them.
struct AboutFixture : ::testing::Test {
    std::shared_ptr<FakeUpdates> updates = std::make_shared<FakeUpdates>();
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
    // Every URL the model asks to open, in order; the fake opener always reports success.
    std::shared_ptr<QList<QUrl>> opened = std::make_shared<QList<QUrl>>();
    std::shared_ptr<platform::MemoryUserDefaults> defaults =
        std::make_shared<platform::MemoryUserDefaults>();
    // Scans only the logs category; tests hold and release it to keep a scan running.
    testing::FakeScanner scanner{{model::CategoryID::logs}};
    // Built by start() rather than SetUp, so a test can store a language first or rebuild the
    // model with other version values.
    std::unique_ptr<app::AppModel> model;

    // Creates the process's single QApplication before any widget is made.
    void SetUp() override { testing::widgetApplication(); }
    // Unblocks any held update call and the scanner, so no background work is left waiting after
    // the test body.
    void TearDown() override {
        updates->held = false;
        scanner.release();
    }

    // Wires every fake into a new model and returns it; version and build feed the version line,
    // and the defaults are the fixture's in-memory store.
    app::AppModel& start(std::string version = "1.4", std::int64_t build = 140) {
        app::AppEnvironment environment = testing::fakeEnvironment({&scanner});
        environment.defaults = defaults;
        environment.clipboard = clipboard;
        environment.openUrl = [opened = opened](const QUrl& url) {
            opened->append(url);
            return true;
        };
        // The host also appears in the panel's note and in the page and share links the tests
        // expect.
        environment.updateSite.host = "example.test";
        environment.updateSite.currentVersion = std::move(version);
        environment.updateSite.currentBuild = build;
        // Blocks while held, then returns a copy of the current answer taken under the lock.
        environment.checkForUpdates = [updates = updates] {
            updates->wait();
            const std::lock_guard lock(updates->mutex);
            return updates->result;
        };
        environment.installUpdate = [updates = updates](const Release&) {
            updates->wait();
            const std::lock_guard lock(updates->mutex);
            return updates->installFailure;
        };
        environment.canInstallHere = [updates = updates] { return updates->canInstallHere.load(); };
        // Counts the call, then either quits through the model's callback or, when relaunchFails
        // is set, reports failure if a failure callback was given.
        environment.relaunch = [updates = updates](const std::function<void()>& quit,
                                                   const std::function<void()>& onFailure) {
            ++updates->relaunches;
            if (!updates->relaunchFails) {
                quit();
            } else if (onFailure) {
                onFailure();
            }
        };
        model = testing::makeModel(std::move(environment));
        return *model;
    }

    // Sets the answer under the lock, starts a check, and waits until the model has finished
    // checking. The view may redraw later, which is why callers still use the TRY_ waits.
    void check(UpdateChecker::Result result) {
        {
            const std::lock_guard lock(updates->mutex);
            updates->result = std::move(result);
        }
        model->checkForUpdates();
        ASSERT_TRUE(testing::waitFor([&] { return !model->isCheckingForUpdates(); }));
    }
};

// What the updates panel shows below its title line, as one line of text per named part.
QString status(QWidget& view) {
    QStringList parts;
    // The order of these names fixes the order of the joined text, for example "Version 2.0 is
    // available. | [Install and Relaunch] | [Download]".
    for (const char* name : {"about.updateNote", "about.upToDate", "about.updateFailed",
                             "about.available", "about.installing", "about.installError"}) {
        if (const auto found = testing::visibleChildren<QLabel>(view, name); !found.empty()) {
            parts.append(found.front()->text());
        }
    }
    // An install button that is present but disabled is shown as such, so a running scan is
    // visible in the text.
    const auto install = testing::visibleChildren<PrimaryButton>(view, "about.install");
    if (!install.empty()) {
        parts.append(install.front()->isEnabled() ? "[Install and Relaunch]"
                                                  : "[Install and Relaunch, disabled]");
    }
    // The download button has one name but two types; which type is visible tells whether
    // downloading is the main action.
    if (!testing::visibleChildren<PrimaryButton>(view, "about.download").empty()) {
        parts.append("[Download, primary]");
    }
    if (!testing::visibleChildren<SecondaryButton>(view, "about.download").empty()) {
        parts.append("[Download]");
    }
    return parts.join(" | ");
}

TEST_F(AboutFixture, VersionLineShowsVersionAndBuildOrTheirPlaceholders) {
    start();
    AboutView view(*model);
    EXPECT_EQ(testing::textOf<QLabel>(view, "about.version"),
              "Version 1.4 (140) · by Velmora Apps");
    // The first model is destroyed before start() builds the next one.
    model.reset();
    // An empty version and build 0 give "?" for the version and "0" for the build.
    start("", 0);
    AboutView unknown(*model);
    EXPECT_EQ(testing::textOf<QLabel>(unknown, "about.version"), "Version ? (0) · by Velmora Apps");
}

TEST_F(AboutFixture, ChoosingALanguageStoresItAtOnceAndOffersARestart) {
    start();
    AboutView view(*model);
    view.show();
    auto* picker = view.findChild<QComboBox*>("about.language");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->currentText(), "Same as System");
    EXPECT_EQ(picker->count(), 2 + 17); // the system's, a divider, the languages
    auto* restartRow = view.findChild<QWidget*>("about.restartRow");
    EXPECT_FALSE(restartRow->isVisibleTo(&view));

    const int german = picker->findText("Deutsch");
    picker->setCurrentIndex(german);
    // setCurrentIndex does not emit activated, because Qt emits it only on user interaction, so
    // the test emits it to act as a user's choice.
    Q_EMIT picker->activated(german);
    // The choice is stored at once, not at the restart.
    EXPECT_EQ(model::AppLanguage::chosen(*defaults), "de");
    EXPECT_TRUE(restartRow->isVisibleTo(&view));
    // The restart button goes through the fake relaunch, which quits, so exactly one relaunch is
    // counted.
    view.findChild<PrimaryButton*>("about.restart")->click();
    EXPECT_EQ(updates->relaunches.load(), 1);

    // Row 0 is "Same as System"; choosing it clears the stored language and hides the restart row
    // again.
    picker->setCurrentIndex(0);
    Q_EMIT picker->activated(0);
    EXPECT_EQ(model::AppLanguage::chosen(*defaults), std::nullopt);
    EXPECT_FALSE(restartRow->isVisibleTo(&view));
}

TEST_F(AboutFixture, AStoredLanguageNoRowCarriesMatchesNoRowAndNeedsNoRestart) {
    // Stores a code that matches no row in the picker, before the model reads the defaults.
    model::AppLanguage::choose(*defaults, std::string("xx"));
    start();
    AboutView view(*model);
    view.show();
    // -1 means the combo box shows no row at all.
    EXPECT_EQ(view.findChild<QComboBox*>("about.language")->currentIndex(), -1);
    EXPECT_FALSE(view.findChild<QWidget*>("about.restartRow")->isVisibleTo(&view));
}

// A language the user wrote in the settings file while Tarvik runs is the one the picker shows
// as soon as the file is read again (here by a change of the size filter).
TEST_F(AboutFixture, ALanguageWrittenInTheFileIsShownOnceItIsReadAgain) {
    // A real file on disk, so the model reads its defaults through the JSON store rather than
    // memory.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.filePath(QStringLiteral("defaults.json")).toStdString();
    app::AppEnvironment environment = testing::fakeEnvironment({&scanner});
    environment.defaults = std::make_shared<platform::JsonFileUserDefaults>(path);
    model = testing::makeModel(std::move(environment));
    AboutView view(*model);
    view.show();
    auto* picker = view.findChild<QComboBox*>("about.language");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->currentText(), "Same as System");

    // The new content is written beside the file and renamed over it, as an editor that saves by
    // replacing the file does.
    std::ofstream(path + ".new") << R"({"AppleLanguages": ["de"]})";
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
    model->setStoredSizeFilter(100);
    EXPECT_EQ(picker->currentText(), "Deutsch");
    // The view's own language value follows the file as well, not only the picker's text.
    EXPECT_EQ(view.language(), "de");
    EXPECT_TRUE(view.findChild<QWidget*>("about.restartRow")->isVisibleTo(&view));
}

TEST_F(AboutFixture, UpdatesPanelFollowsEachOutcomeOfACheck) {
    start();
    AboutView view(*model);
    view.show();
    // Before any check, the panel holds only the privacy note.
    EXPECT_EQ(status(view), "Tarvik checks only when you ask. It reads one file on example.test "
                            "and sends nothing about your computer.");

    struct Case {
        const char* name;
        UpdateChecker::Result result;
        bool canInstallHere;
        QString shown;
    };
    // The cases run in order against the same view, so each one also shows the panel leaving the
    // previous case's state.
    const std::vector<Case> cases = {
        {"up to date", UpdateChecker::UpToDate{}, true, "You have the latest version."},
        {"failed", UpdateChecker::Failed{"Couldn't check for updates: offline"}, true,
         "Couldn't check for updates: offline"},
        {"installable", UpdateChecker::Available{release()}, true,
         "Version 2.0 is available. | [Install and Relaunch] | [Download]"},
        // A copy that is no signed bundle (every Linux build) can only download.
        {"not here", UpdateChecker::Available{release()}, false,
         "Version 2.0 is available. | [Download, primary]"},
        {"image elsewhere",
         UpdateChecker::Available{release("https://other.test/downloads/Tarvik-2.dmg")}, true,
         "Version 2.0 is available. | [Download, primary]"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Set before the check, because the answer is read when the result arrives.
        updates->canInstallHere = each.canInstallHere;
        check(each.result);
        TRY_EXPECT_EQ(status(view), each.shown);
    }

    // While a check runs: the note, the spinner and a disabled button.
    updates->held = true;
    // With held set, this check stays running until the test clears held.
    model->checkForUpdates();
    auto* button = view.findChild<SecondaryButton*>("about.checkForUpdates");
    // The disabled button is the sign that the view has seen the check start.
    TRY_EXPECT_TRUE(!button->isEnabled());
    EXPECT_TRUE(view.findChild<Spinner*>("about.checkingSpinner")->isVisibleTo(&view));
    EXPECT_TRUE(status(view).startsWith("Tarvik checks only when you ask."));
    updates->held = false;
    TRY_EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(view.findChild<Spinner*>("about.checkingSpinner")->isVisibleTo(&view));
}

TEST_F(AboutFixture, TheUpToDateMarkSitsBesideItsWords) {
    start();
    AboutView view(*model);
    // A fixed size gives the card a known width before the gap is measured.
    view.resize(900, 700);
    view.show();
    check(UpdateChecker::UpToDate{});
    QLabel* words = nullptr;
    // The label exists only after an up-to-date result has been shown, so the test waits for it to
    // be created.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (words = view.findChild<QLabel*>("about.upToDate")) != nullptr; },
        testing::kHangGuardMs));
    // Lets pending layout events run so the geometries read below are current.
    QCoreApplication::processEvents();
    const QWidget* line = words->parentWidget();
    const QLabel* mark = nullptr;
    // The mark is the other direct child label of the words' line; if there were several, the last
    // one found would be used.
    for (auto* label : line->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label != words) {
            mark = label;
        }
    }
    ASSERT_NE(mark, nullptr);
    // Where the drawn symbol ends and the drawn words begin (both labels align left).
    const int markEnd =
        mark->geometry().left() + qRound(mark->pixmap().deviceIndependentSize().width());
    EXPECT_LE(words->geometry().left() - markEnd, 12) << "the mark stays at the card's edge";
}

TEST_F(AboutFixture, InstallIsDisabledWhileAScanRunsAndDownloadOpensOnlyTheMakersPage) {
    start();
    AboutView view(*model);
    view.show();
    // The release's page uses plain http, which the download action must not open.
    check(UpdateChecker::Available{release(std::string("https://example.test/downloads/T.dmg"),
                                           std::string("http://example.test/tarvik-mac/2/"))});
    // A held scan keeps the model busy, which must disable installing.
    scanner.hold();
    model->startScan();
    TRY_EXPECT_EQ(status(view), "Version 2.0 is available. | [Install and Relaunch, disabled] | "
                                "[Download]");
    // Once the scan ends, install is enabled again with nothing else changed.
    scanner.release();
    TRY_EXPECT_EQ(status(view), "Version 2.0 is available. | [Install and Relaunch] | [Download]");

    // A page over plain http is not the release's page: the product page opens instead.
    testing::visibleChildren<SecondaryButton>(view, "about.download").front()->click();
    // Asserted before reading back(), which needs at least one URL.
    ASSERT_EQ(opened->size(), 1);
    EXPECT_EQ(opened->back(), QUrl("https://example.test/tarvik-mac/"));
    // No disk image but an https page: download becomes the main action and opens that page.
    check(UpdateChecker::Available{release(std::nullopt, "https://example.test/tarvik-mac/2/")});
    testing::visibleChildren<PrimaryButton>(view, "about.download").front()->click();
    EXPECT_EQ(opened->back(), QUrl("https://example.test/tarvik-mac/2/"));
}

TEST_F(AboutFixture, InstallShowsProgressThenItsFailureOrNothingMoreAfterSuccess) {
    start();
    AboutView view(*model);
    view.show();
    check(UpdateChecker::Available{release()});

    // Failure: the message and "Download" alone, until the next check clears it.
    updates->installFailure = "The downloaded update didn't pass the check.";
    // Held, so the progress line can be seen before the install returns its failure.
    updates->held = true;
    testing::visibleChildren<PrimaryButton>(view, "about.install").front()->click();
    TRY_EXPECT_EQ(status(view), "Version 2.0 is available. | Downloading and checking the update…");
    // The language restart button is disabled as well while the install runs.
    EXPECT_FALSE(view.findChild<PrimaryButton*>("about.restart")->isEnabled());
    updates->held = false;
    TRY_EXPECT_EQ(status(view), "Version 2.0 is available. | The downloaded update didn't pass "
                                "the check. | [Download, primary]");
    // A new check clears the failure and offers installing again.
    check(UpdateChecker::Available{release()});
    TRY_EXPECT_EQ(status(view), "Version 2.0 is available. | [Install and Relaunch] | [Download]");

    // Success: nothing to press again while the new copy starts and this one quits.
    updates->installFailure.reset();
    testing::visibleChildren<PrimaryButton>(view, "about.install").front()->click();
    // Success leads straight to exactly one relaunch.
    TRY_EXPECT_EQ(updates->relaunches.load(), 1);
    // Only the title line stays; no button is left to press.
    TRY_EXPECT_EQ(status(view), "Version 2.0 is available.");
}

TEST_F(AboutFixture, AnInstalledCopyThatCantStartSaysSoWithDownloadAlone) {
    start();
    AboutView view(*model);
    view.show();
    check(UpdateChecker::Available{release()});
    // The relaunch then reports failure, and the panel must say the update is already installed.
    updates->relaunchFails = true;
    testing::visibleChildren<PrimaryButton>(view, "about.install").front()->click();
    TRY_EXPECT_EQ(status(view), "Version 2.0 is available. | The update is installed. Quit Tarvik "
                                "and open it again to start the new version. | "
                                "[Download, primary]");
}

TEST_F(AboutFixture, SupportShareAndLinks) {
    start();
    AboutView view(*model);
    view.show();
    // The support button opens the model's manual support prompt.
    view.findChild<PrimaryButton*>("about.support")->click();
    EXPECT_EQ(model->support(), app::SupportPrompt::manual());

    auto* menu = view.findChild<QMenu*>("about.shareMenu");
    ASSERT_TRUE(menu);
    // Copying puts the product page on the clipboard and shows a toast.
    menu->findChild<QAction*>("about.copyLink")->trigger();
    EXPECT_EQ(clipboard->texts, QStringList({"https://example.test/tarvik-mac/"}));
    EXPECT_EQ(model->toast(), QStringLiteral("Link copied."));
    // The email action opens a mailto URL whose decoded query carries the share text and the
    // product page.
    menu->findChild<QAction*>("about.emailLink")->trigger();
    ASSERT_EQ(opened->size(), 1);
    EXPECT_EQ(opened->back().scheme(), "mailto");
    EXPECT_TRUE(opened->back()
                    .query(QUrl::FullyDecoded)
                    .contains("Tarvik for Linux: a free cleaner for build leftovers, caches and "
                              "big files.\nhttps://example.test/tarvik-mac/"));

    QStringList links;
    for (LinkButton* link : testing::visibleChildren<LinkButton>(view, "about.link")) {
        links.append(link->text());
    }
    EXPECT_EQ(links, QStringList({"Write to Support", "Privacy Policy", "Terms of Use", "YouTube",
                                  "TikTok", "Telegram", "X (developer)", "Our other apps"}));
    // Index 1 is the privacy link, given the order asserted just above.
    testing::visibleChildren<LinkButton>(view, "about.link")[1]->click();
    EXPECT_EQ(opened->back(), QUrl("https://example.test/tarvik-mac/privacy/"));
}

} // namespace
} // namespace tarvik::views
