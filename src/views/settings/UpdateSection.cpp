/*
 * Builds the Updates card: a title line with a spinner and the check button, and below it one
 * status widget chosen by the model's last check outcome. Each connected update or busy-state
 * signal of the model leads to refresh, which throws the status widget away and builds a new one
 * from the model's current values, so no widget keeps state of its own. The buttons it creates
 * only call the model (checkForUpdates, installUpdate, openLink), and their effects come back
 * through those signals.
 */
#include "views/settings/UpdateSection.h"

#include "views/look/Buttons.h"
#include "views/look/Icons.h"
#include "views/look/Spinner.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include <variant>

namespace tarvik::views {

namespace {

// A symbol and a text in one colour.
QWidget* symbolLine(const QString& symbol, const QString& text, qreal size, QFont::Weight weight,
                    const QColor& colour, const QString& name, QWidget* parent) {
    // The icon is tinted in the words' colour at 16 pixels for the line's device pixel ratio; the
    // words carry the given object name.
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(line);
    icon->setPixmap(Icons::pixmap(symbol, colour, 16, line->devicePixelRatioF()));
    layout->addWidget(icon);
    QLabel* words = styledLabel(text, size, weight, colour, line);
    words->setObjectName(name);
    layout->addWidget(words);
    // The room a wide card gives goes after the words, so the symbol stays beside them.
    layout->addStretch(1);
    return line;
}

} // namespace

// The spinner and the check button are made in the initialiser list because refresh, called at the
// end, already sets their visibility and enabled state.
UpdateSection::UpdateSection(app::AppModel& model, QWidget* parent)
    : Card(18, parent), m_model(model), m_spinner(new Spinner(Spinner::Size::small, this)),
      m_check(new SecondaryButton(text("Check for Updates", "Button of the updates panel"), this)) {
    setObjectName(QStringLiteral("about.updates"));
    contentLayout()->setSpacing(10);
    auto* title = new QHBoxLayout;
    title->setSpacing(10);
    title->addWidget(styledLabel(text("Updates", "Title of the updates panel"), 15, QFont::DemiBold,
                                 Theme::text(), this));
    title->addStretch(1);
    m_spinner->setObjectName(QStringLiteral("about.checkingSpinner"));
    title->addWidget(m_spinner);
    m_check->setObjectName(QStringLiteral("about.checkForUpdates"));
    m_check->setAutoDefault(false);
    // The check goes straight to the model; this panel learns of it only through
    // isCheckingForUpdatesChanged.
    connect(m_check, &QPushButton::clicked, &m_model, &app::AppModel::checkForUpdates);
    title->addWidget(m_check);
    contentLayout()->addLayout(title);

    // The last five signals are there only for the enabled state of Install and Relaunch, which is
    // taken from canInstallUpdate when the release block is built.
    for (auto signal :
         {&app::AppModel::updateResultChanged, &app::AppModel::isCheckingForUpdatesChanged,
          &app::AppModel::isInstallingUpdateChanged, &app::AppModel::updateInstallErrorChanged,
          // What canInstallUpdate reads.
          &app::AppModel::isScanningChanged, &app::AppModel::rescanTasksChanged,
          &app::AppModel::resultsChanged, &app::AppModel::cleanupChanged,
          &app::AppModel::moveChanged}) {
        connect(&m_model, signal, this, &UpdateSection::refresh);
    }
    refresh();
}

void UpdateSection::refresh() {
    // While a check runs the spinner shows and the check button is disabled, so this button can't
    // start a second check on top of it.
    m_spinner->setVisible(m_model.isCheckingForUpdates());
    m_check->setEnabled(!m_model.isCheckingForUpdates());
    if (m_status) {
        // A button of the old status may be what led here.
        m_status->hide();
        // Deleted only once control returns to the event loop, since deleting a button during its
        // own clicked signal would destroy the sender mid-emission; hiding first takes it off
        // screen at once.
        m_status->deleteLater();
    }
    m_status = updateStatus();
    // The new status goes at the end of the card's content layout, below the title line; the old
    // one leaves the layout when it is finally deleted.
    contentLayout()->addWidget(m_status);
    m_status->show(); // at once, not when the layout gets round to it
}

QWidget* UpdateSection::updateStatus() {
    const auto& result = m_model.updateResult();
    // With no result held by the model, the privacy note takes the place of an outcome, naming the
    // host of the update checker's page.
    if (!result) {
        QLabel* note = styledLabel(
            text("Tarvik checks only when you ask. It reads one file on %@ and sends "
                 "nothing about your computer.",
                 "Privacy note of the updates panel; the argument is the maker's domain",
                 {m_model.updateChecker().pageURL().host}),
            12.5, QFont::Normal, Theme::secondaryText(), this);
        note->setObjectName(QStringLiteral("about.updateNote"));
        note->setWordWrap(true);
        return note;
    }
    // The result is a variant: an available release gets the release block, a failure its message
    // in the danger colour, and any other outcome the up-to-date line.
    if (const auto* available = std::get_if<services::UpdateChecker::Available>(&*result)) {
        return releaseBlock(available->release);
    }
    if (const auto* failed = std::get_if<services::UpdateChecker::Failed>(&*result)) {
        QLabel* message =
            styledLabel(qs(failed->message), 12.5, QFont::Normal, Theme::danger(), this);
        message->setObjectName(QStringLiteral("about.updateFailed"));
        message->setWordWrap(true);
        return message;
    }
    QWidget* line =
        symbolLine(QStringLiteral("checkmark.circle.fill"),
                   text("You have the latest version.", "Outcome of an update check"), 13,
                   QFont::Medium, Theme::success(), QStringLiteral("about.upToDate"), this);
    return line;
}

// The line beside the version shows one of four states, checked in order: installing (spinner and
// progress text), installed without error (nothing), installable without error (Download plus
// Install and Relaunch), or anything else (Download alone, now the primary button). An install
// error therefore leads to the Download-only state unless an install is running, and its text is
// also shown under the line.
QWidget* UpdateSection::releaseBlock(const services::UpdateChecker::Release& release) {
    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("about.release"));
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(symbolLine(
        QStringLiteral("arrow.down.circle.fill"),
        text("Version %@ is available.", "Outcome of an update check", {release.version}), 13,
        QFont::DemiBold, Theme::accentDeep(), QStringLiteral("about.available"), block));
    line->addStretch(1);
    const auto& error = m_model.updateInstallError();
    if (m_model.isInstallingUpdate()) {
        auto* spinner = new Spinner(Spinner::Size::small, block);
        line->addWidget(spinner);
        QLabel* progress = styledLabel(
            text("Downloading and checking the update…", "Shown while an update installs"), 12.5,
            QFont::Normal, Theme::secondaryText(), block);
        progress->setObjectName(QStringLiteral("about.installing"));
        line->addWidget(progress);
    } else if (m_model.isUpdateInstalled() && !error) {
        // The new copy is in place and starting: nothing is left to offer before this one quits.
    } else if (m_model.canInstall(release) && !error) {
        auto* download =
            new SecondaryButton(text("Download", "Button of the updates panel"), block);
        download->setObjectName(QStringLiteral("about.download"));
        download->setAutoDefault(false);
        // The lambdas copy release, since the reference parameter need not outlive this call while
        // the buttons do.
        connect(download, &QPushButton::clicked, this,
                [this, release] { this->download(release); });
        line->addWidget(download);
        auto* install =
            new PrimaryButton(text("Install and Relaunch", "Button of the updates panel"), block);
        install->setObjectName(QStringLiteral("about.install"));
        install->setAutoDefault(false);
        // Offered but disabled while canInstallUpdate is false; the signals connected in the
        // constructor rebuild the block when that may change.
        install->setEnabled(m_model.canInstallUpdate());
        connect(install, &QPushButton::clicked, this,
                [this, release] { m_model.installUpdate(release); });
        line->addWidget(install);
    } else {
        auto* download = new PrimaryButton(text("Download", "Button of the updates panel"), block);
        download->setObjectName(QStringLiteral("about.download"));
        download->setAutoDefault(false);
        connect(download, &QPushButton::clicked, this,
                [this, release] { this->download(release); });
        line->addWidget(download);
    }
    layout->addLayout(line);

    if (error) {
        QLabel* message = styledLabel(*error, 12.5, QFont::Normal, Theme::danger(), block);
        message->setObjectName(QStringLiteral("about.installError"));
        message->setWordWrap(true);
        layout->addWidget(message);
    }
    return block;
}

void UpdateSection::download(const services::UpdateChecker::Release& release) {
    // The release's own page only when it is on the maker's site over https; else the product
    // page. The model opens nothing but https and mailto.
    m_model.openLink(QUrl(qs(m_model.updateChecker().downloadURL(release).text)));
}

} // namespace tarvik::views
