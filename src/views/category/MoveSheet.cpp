/*
 * Shows one MoveSession in a sheet. While the session has no outcome, the sheet shows a progress
 * page with a Stop button. That page has a spinner line while the files are checked, then a bar
 * and a copied-bytes line once a total is known. When outcomeChanged fires, showState swaps in a
 * result page that says whether the item moved and lists any leftovers. copiedChanged and
 * totalChanged drive refreshProgress. Closing and stopping go through AppModel, and the sheet
 * dismisses itself once the model no longer holds this session. Until the session has an outcome,
 * the sheet refuses to be dismissed.
 */
#include "views/category/MoveSheet.h"

#include "app/AppModel.h"
#include "app/MoveSession.h"
#include "views/category/SheetParts.h"
#include "views/look/Buttons.h"
#include "views/look/ElidedLabel.h"
#include "views/look/Icons.h"
#include "views/look/NoteBanner.h"
#include "views/look/Spinner.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

namespace tarvik::views {
namespace {

using app::MoveSession;
using services::Mover;

// Fixed width of both the progress page and the result page, passed to sheet::page.
constexpr int kWidth = 520;
// The bar's steps: bytes don't fit its int range, so it shows a share of the total.
constexpr int kBarSteps = 1000;

// A plain label at the given pixel size in the theme's secondary text colour. It is used for the
// checking line and the copied-bytes line.
QLabel* secondary(const QString& text, qreal pixelSize, QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    label->setFont(Theme::font(pixelSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::secondaryText());
    label->setPalette(palette);
    return label;
}

// A sentence that wraps over as many lines as it needs, also inside a long path (a path may
// break after any "/").
QLabel* sentence(const QString& text, QWidget* parent) {
    QString breakable = text;
    // A zero-width space after each slash gives word wrap a break point. For example, "/a/b/c" can
    // wrap after any of its three slashes instead of overflowing as one long word.
    breakable.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    QLabel* label = plainLabel(breakable, parent);
    label->setFont(Theme::font(13));
    label->setWordWrap(true);
    // Selectable with the mouse, so a path or folder name in the sentence can be copied.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// "Moved" or "Not moved" with its symbol, in the outcome's colour.
QWidget* outcomeTitle(const QString& text, const QString& symbol, const QColor& colour,
                      QWidget* parent) {
    // A row with a 22-pixel icon and a 20-pixel bold title, both tinted with the outcome's colour.
    auto* title = new QWidget(parent);
    auto* row = new QHBoxLayout(title);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* icon = new QLabel(title);
    icon->setObjectName(QStringLiteral("move.resultIcon"));
    // The symbol name is kept on the icon widget itself, since the pixmap alone does not say which
    // symbol it shows.
    icon->setProperty("symbol", symbol);
    icon->setFixedSize(22, 22);
    // The pixmap is rendered at the parent's device pixel ratio, because the new row has not been
    // shown yet.
    icon->setPixmap(Icons::pixmap(symbol, colour, 22, parent->devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    QLabel* label = sheet::title(text, 20, title);
    label->setObjectName(QStringLiteral("move.resultTitle"));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    row->addWidget(label, 1, Qt::AlignVCenter);
    return title;
}

} // namespace

MoveSheet::MoveSheet(app::AppModel& model, std::shared_ptr<app::MoveSession> session,
                     QWidget* parent)
    : Sheet(parent), m_model(model), m_session(std::move(session)) {
    setObjectName(QStringLiteral("moveSheet"));
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    // With a fixed size constraint, the sheet takes the size hint of whichever page it holds, so
    // swapping pages resizes the sheet.
    frame->setSizeConstraint(QLayout::SetFixedSize);
    // reject() consults this predicate, so Escape and the close button do nothing until the
    // session reports an outcome.
    setCanDismiss([this] { return m_session->hasOutcome(); });

    connect(m_session.get(), &MoveSession::outcomeChanged, this, &MoveSheet::showState);
    connect(m_session.get(), &MoveSession::copiedChanged, this, &MoveSheet::refreshProgress);
    connect(m_session.get(), &MoveSession::totalChanged, this, &MoveSheet::refreshProgress);
    // The model's signal covers the case where the move is closed elsewhere; onMoveChanged then
    // dismisses this sheet.
    connect(&m_model, &app::AppModel::moveChanged, this, &MoveSheet::onMoveChanged);
    // The first call builds the page that fits the session now, so a sheet opened on a finished
    // session starts on its result.
    showState();
}

void MoveSheet::showState() {
    if (m_page) {
        m_page->hide();
        // The old page is hidden at once and deleted later, outside the current call.
        m_page->deleteLater();
    }
    // These point into the progress page. They are reset before the new page is built because
    // result() never sets them. A null m_bar then tells refreshProgress to leave the old, deleted
    // widgets alone.
    m_checking = nullptr;
    m_bar = nullptr;
    m_copied = nullptr;
    m_page = m_session->hasOutcome() ? result() : progress();
    layout()->addWidget(m_page);
    m_page->show();
    // Fills a new progress page with the current figures instead of waiting for the next signal.
    // On the result page this returns at once.
    refreshProgress();
}

QWidget* MoveSheet::progress() {
    QWidget* content = sheet::page(this, kWidth);
    content->setObjectName(QStringLiteral("move.progress"));
    sheet::Column column(content);

    // The heading is elided rather than wrapped, so a long item name keeps it to one line.
    auto* title = new ElidedLabel(text("Moving “%@”",
                                       "Heading of the move sheet while an item is moved to "
                                       "another disk; %@ is the item's name",
                                       {m_session->item().title}),
                                  content);
    title->setObjectName(QStringLiteral("move.title"));
    title->setFont(Theme::font(20, QFont::Bold));
    column.add(title);

    auto* destination = new ElidedLabel(
        text("To %@", "Move sheet: line under the heading; %@ is the destination folder",
             {homePath(m_model, m_session->destination().toStdString()).toStdString()}),
        content);
    destination->setObjectName(QStringLiteral("move.destination"));
    destination->setFont(Theme::font(12.5));
    destination->setColour(Theme::secondaryText());
    column.add(destination);

    auto* progress = new QWidget(content);
    auto* states = new QVBoxLayout(progress);
    states->setContentsMargins(0, 0, 0, 0);
    states->setSpacing(8);
    // The checking line, the bar and the copied line share one column. refreshProgress shows
    // either the checking line or the bar with its text, never both.
    m_checking = new QWidget(progress);
    m_checking->setObjectName(QStringLiteral("move.checking"));
    auto* checking = new QHBoxLayout(m_checking);
    checking->setContentsMargins(0, 0, 0, 0);
    checking->setSpacing(8);
    checking->addWidget(new Spinner(Spinner::Size::small, m_checking), 0, Qt::AlignVCenter);
    checking->addWidget(
        secondary(
            text("Checking the files…",
                 "Move sheet: progress line before copying starts, while the files are checked"),
            12, m_checking),
        1, Qt::AlignVCenter);
    states->addWidget(m_checking);
    m_bar = sheet::progressBar(progress);
    m_bar->setObjectName(QStringLiteral("move.bar"));
    // The bar counts in thousandths of the total, not in bytes.
    m_bar->setRange(0, kBarSteps);
    states->addWidget(m_bar);
    // Empty until refreshProgress has a total to report.
    m_copied = secondary({}, 12, progress);
    m_copied->setObjectName(QStringLiteral("move.copied"));
    states->addWidget(m_copied);
    column.add(progress);

    column.add(new NoteBanner(text("The original stays where it is until the copy is checked; "
                                   "then it goes to the Trash.",
                                   "Move sheet: note under the progress"),
                              NoteBanner::Tone::info, content));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* stopButton = new SecondaryButton(
        text("Stop", "Button that stops a cleanup or a move while it runs"), content);
    stopButton->setObjectName(QStringLiteral("move.stop"));
    // Keeps Stop from becoming the default button when it takes the focus.
    stopButton->setAutoDefault(false);
    // stop() acts on the model's current move rather than on m_session.
    connect(stopButton, &QPushButton::clicked, this, &MoveSheet::stop);
    buttons->addWidget(stopButton);
    column.addButtons(buttons);
    return content;
}

// Only called once the session has an outcome, because showState picks this page on hasOutcome().
// That makes the dereference below valid.
QWidget* MoveSheet::result() {
    QWidget* content = sheet::page(this, kWidth);
    content->setObjectName(QStringLiteral("move.result"));
    sheet::Column column(content);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);

    const Mover::Outcome& outcome = *m_session->outcome();
    if (const auto* moved = std::get_if<Mover::Moved>(&outcome)) {
        column.add(outcomeTitle(
            text("Moved", "Heading of the move sheet after the item was moved to the other disk"),
            QStringLiteral("checkmark.circle.fill"), Theme::success(), content));
        QLabel* said = sentence(
            text("“%@” is now in %@. The original is in the Trash; its space comes back when you "
                 "empty the Trash.",
                 "Move sheet: message after the move; the first %@ is the item's name, the second "
                 "the folder it is now in",
                 {m_session->item().title, homePath(m_model, moved->destination).toStdString()}),
            content);
        said->setObjectName(QStringLiteral("move.message"));
        column.add(said);
        // The freed-space sentence appears only when something was actually freed; zero bytes adds
        // nothing.
        if (moved->leftoversFreed > 0) {
            QLabel* freed = sentence(
                text("An earlier move that didn't finish had left %@ in that folder; that space "
                     "was given back.",
                     "Move to another disk: the work folders of killed moves were removed; %@ is "
                     "their size",
                     {byteCount(moved->leftoversFreed).toStdString()}),
                content);
            freed->setObjectName(QStringLiteral("move.leftovers"));
            column.add(freed);
        }
        // One sentence per kept work folder; an empty list adds none.
        for (const std::string& kept : moved->leftoversKept) {
            QLabel* keptLabel = sentence(
                text("An earlier move that didn't finish left what may be someone's saved work; "
                     "it is kept in “%@”.",
                     "Move to another disk: the work folder of a move killed while it was undoing "
                     "itself was kept, as it may hold files someone saved there; %@ is that folder",
                     {homePath(m_model, kept).toStdString()}),
                content);
            keptLabel->setObjectName(QStringLiteral("move.keptLeftover"));
            column.add(keptLabel);
        }
        // One sentence per folder that could not be removed, each with its own size.
        for (const auto& stuck : moved->leftoversLeft) {
            QLabel* stuckLabel = sentence(
                text("An earlier move that didn't finish left “%@”, which couldn't be removed; it "
                     "still takes up %@.",
                     "Move to another disk: the work folder of a move killed midway couldn't be "
                     "removed by this move; the first %@ is that folder, the second its size",
                     {homePath(m_model, stuck.path).toStdString(),
                      byteCount(stuck.bytes).toStdString()}),
                content);
            stuckLabel->setObjectName(QStringLiteral("move.stuckLeftover"));
            column.add(stuckLabel);
        }
        // An empty workLeft path means the move's own work folder was removed, so no sentence is
        // added.
        if (!moved->workLeft.empty()) {
            QLabel* left = sentence(
                text("The move's work folder “%@” couldn't be removed; it still takes up %@.",
                     "Move to another disk: the folder the move copied into couldn't be removed at "
                     "its end (a copy in it can't be deleted); the first %@ is that folder, the "
                     "second its size",
                     {homePath(m_model, moved->workLeft).toStdString(),
                      byteCount(moved->workLeftBytes).toStdString()}),
                content);
            left->setObjectName(QStringLiteral("move.workLeft"));
            column.add(left);
        }
        auto* reveal = new SecondaryButton(
            text("Show Copy in File Manager",
                 "Move sheet: button that shows the moved copy in the file manager"),
            content);
        reveal->setObjectName(QStringLiteral("move.reveal"));
        reveal->setAutoDefault(false);
        connect(reveal, &QPushButton::clicked, this,
                [this, path = moved->destination] { m_model.reveal(path); });
        buttons->addWidget(reveal);
    } else {
        // Any outcome that is not Moved is read as Failed here.
        const auto& failed = std::get<Mover::Failed>(outcome);
        column.add(outcomeTitle(
            text("Not moved",
                 "Heading of the move sheet when the item could not be moved; the reason follows"),
            QStringLiteral("exclamationmark.circle.fill"), Theme::warning(), content));
        // The failure reason is shown as given: wrapped and selectable like sentence(), but
        // without the added break points after slashes.
        QLabel* reason = plainLabel(qs(failed.reason), content);
        reason->setObjectName(QStringLiteral("move.message"));
        reason->setFont(Theme::font(13));
        reason->setWordWrap(true);
        reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column.add(reason);
    }
    buttons->addStretch();
    // The close button says "Done" after a successful move and "OK" after a failure.
    const bool moved = std::holds_alternative<Mover::Moved>(outcome);
    auto* close = new PrimaryButton(
        moved ? text("Done", "Button that closes the cleanup or move sheet once it has finished")
              : text("OK", "Button"),
        content);
    close->setObjectName(QStringLiteral("move.close"));
    close->setAutoDefault(false);
    // The only default button on this page, so Return closes the sheet, while auto-default is off
    // for every button built here.
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &MoveSheet::closeThroughModel);
    buttons->addWidget(close);
    column.addButtons(buttons);
    return content;
}

void MoveSheet::refreshProgress() {
    // A null bar means the result page is shown, or no page has been built yet.
    if (!m_bar) {
        return;
    }
    const std::int64_t total = m_session->total();
    const std::int64_t copied = m_session->copied();
    // A total of zero means copying has not started, so the checking line shows instead of the
    // bar.
    const bool copying = total > 0;
    m_checking->setVisible(!copying);
    m_bar->setVisible(copying);
    m_copied->setVisible(copying);
    if (!copying) {
        return;
    }
    // Copied over total, clamped into 0–1. For example, 1.2 GB of 4.8 GB gives 0.25, which rounds
    // to 250 of 1000 steps. A copied count above the total stays at 1000.
    const double share =
        std::clamp(static_cast<double>(copied) / static_cast<double>(total), 0.0, 1.0);
    // Goes through setBarValue, so the bar and the text below it change in the same frame.
    sheet::setBarValue(m_bar, static_cast<int>(std::lround(share * kBarSteps)));
    m_copied->setText(
        text("%@ of %@ copied",
             "Move sheet: progress line; each %@ is a size, like “1.2 GB of 4.8 GB copied”",
             {byteCount(copied).toStdString(), byteCount(total).toStdString()}));
}

void MoveSheet::stop() {
    // The model's current move, as the window shows it; pressing again only asks again.
    const std::shared_ptr<app::MoveSession>& move = m_model.move();
    // Nothing happens when the model holds no move or its move has no task.
    if (move && move->task()) {
        move->task()->requestStop();
    }
}

void MoveSheet::closeThroughModel() {
    // While the model still holds this session, closing is left to the model.
    if (m_model.move() == m_session) {
        m_model.closeMove();
    } else if (isVisible()) {
        // The model has already let go of this move.
        dismiss();
    }
}

void MoveSheet::reject() {
    // While the session has no outcome, Escape and the window's close button are ignored.
    if (!canDismiss()) {
        return;
    }
    closeThroughModel();
}

void MoveSheet::onMoveChanged() {
    // Shown only while the model holds this move, whoever closed it.
    if (m_model.move() != m_session && isVisible()) {
        dismiss();
    }
}

} // namespace tarvik::views
