/*
 * Builds the widgets that the storage screens share: colour helpers, the centred scrolling column,
 * the rows card, and then the header, the progress and start panels, the notes row and the reveal
 * button. ScreenHeader reads the model only when refresh is called. AnalysisProgressPanel keeps a
 * reference to the model and polls its progress on a timer that runs only while the panel is
 * shown. The header's and start panel's buttons only re-emit analyzeRequested for the owning
 * screen to connect. Stop and Open Settings act directly, on the model's task and on the system
 * settings. Card::room() is applied throughout so that plain widgets line up with the visible
 * faces of shadowed cards.
 */
#include "views/storage/StorageParts.h"

#include "app/AppModel.h"
#include "model/SystemAccess.h"
#include "services/StorageBucket.h"
#include "views/look/Buttons.h"
#include "views/look/Icons.h"
#include "views/look/KeyboardScroll.h"
#include "views/look/NoteBanner.h"
#include "views/look/Spinner.h"
#include "views/look/SymbolTile.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvik::views {
namespace {

// Side of the magnifier symbol in pixels. The button adds 2 px around it, and paintEvent draws it
// at x = 2 to match.
constexpr int kRevealSymbol = 18;
// Extra width after the symbol, keeping a gap at the row's end: sizeHint gives 18 + 4 + 14 = 36
// wide by 22 tall.
constexpr int kRevealPadding = 14;

} // namespace

// Converts the service layer's Rgb for a bucket into an opaque QColor.
QColor bucketColour(services::StorageBucket bucket) {
    const services::Rgb rgb = services::color(bucket);
    return {rgb.red, rgb.green, rgb.blue};
}

// Sets both WindowText and Text, so plain labels and text-style widgets take the colour alike;
// every other palette role keeps its value.
void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

// Nests screen, outer layout, scroll area, page, centring row and column, each owned by its Qt
// parent, so the caller keeps only the returned layout. The horizontal scroll bar is off because
// the column narrows to fit instead.
QVBoxLayout* scrollingColumn(QWidget* screen, int maxWidth) {
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(screen);
    scroll->setObjectName(QStringLiteral("screen.scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollToKeyboardFocus(*scroll);
    outer->addWidget(scroll);

    auto* page = new QWidget(scroll);
    page->setAutoFillBackground(true);
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(page);
    column->setMaximumWidth(maxWidth);
    // The column has stretch 1 and the two empty stretches 0. The column therefore takes the width
    // up to maxWidth, and any width beyond that is split between the stretches, which centres it.
    centring->addStretch(0);
    centring->addWidget(column, 1);
    centring->addStretch(0);
    scroll->setWidget(page);

    // Cards carry room for their shadow: the column's edges stand that much further out, and
    // the widgets that aren't cards get it back as their own margin, so every edge lines up.
    const QMargins room = Card::room();
    auto* layout = new QVBoxLayout(column);
    // With Theme::kScreenPadding at 28 and, for example, a left room of 6, the margin becomes 22.
    // A card's shadow then fills 22 to 28, and its face starts at 28, the same edge as the
    // uncarded widgets.
    layout->setContentsMargins(Theme::kScreenPadding - room.left(), Theme::kScreenPadding,
                               Theme::kScreenPadding - room.right(), Theme::kScreenPadding);
    layout->setSpacing(16);
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

// The 0 passed to Card is the padding, so rows reach the card's edges; with spacing 0 they sit
// directly against each other.
Card* rowsCard(QWidget* parent) {
    auto* card = new Card(0, parent, Theme::kListCardRadius);
    card->contentLayout()->setSpacing(0);
    return card;
}

// The margins equal Card::room, so the tile and the button line up with card faces below. The
// header never starts an analysis itself; clicking Analyze Again only re-emits analyzeRequested.
ScreenHeader::ScreenHeader(const QString& symbol, const QString& title, QWidget* parent)
    : QWidget(parent), m_subtitle(plainLabel({}, this)),
      m_again(new SecondaryButton(
          text("Analyze Again",
               "Storage screens: button in the header that analyzes the disk again"),
          this)) {
    auto* layout = new QHBoxLayout(this);
    const QMargins room = Card::room();
    layout->setContentsMargins(room.left(), 0, room.right(), 0);
    layout->setSpacing(14);
    layout->addWidget(new SymbolTile(symbol, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* heading = plainLabel(title, this);
    heading->setFont(Theme::font(24, QFont::Bold));
    texts->addWidget(heading);
    m_subtitle->setObjectName(QStringLiteral("screen.subtitle"));
    m_subtitle->setFont(Theme::font(12.5));
    setTextColour(m_subtitle, Theme::secondaryText());
    texts->addWidget(m_subtitle);
    layout->addLayout(texts, 1);
    m_again->setObjectName(QStringLiteral("screen.analyzeAgain"));
    m_again->setSymbol(QStringLiteral("arrow.clockwise"));
    // Turning autoDefault off keeps the button from becoming a default button that reacts to Enter
    // when it has focus.
    m_again->setAutoDefault(false);
    layout->addWidget(m_again);
    connect(m_again, &QPushButton::clicked, this, &ScreenHeader::analyzeRequested);
}

// The text is only updated when a report exists; the visibility line then hides the stale subtitle
// when there is none. Analyze Again shows only with a report and no analysis running, and the
// start panel offers Analyze before the first report.
void ScreenHeader::refresh(const app::AppModel& model) {
    const auto& report = model.storage();
    if (report) {
        m_subtitle->setText(text("%@ used · analyzed %@",
                                 "Storage screens: line under the heading; the first %@ is a size, "
                                 "the second a relative time, like “2 minutes ago”",
                                 {byteCount(report->diskUsed).toStdString(),
                                  relativeDate(model, report->date).toStdString()}));
    }
    m_subtitle->setVisible(report.has_value());
    m_again->setVisible(report && !model.isAnalyzingStorage());
}

// Card padding 20. The constructor polls once, so the label has a count even before the first
// show.
AnalysisProgressPanel::AnalysisProgressPanel(app::AppModel& model, QWidget* parent)
    : Card(20, parent), m_model(model), m_count(plainLabel({}, this)), m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("screen.progress"));
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(new Spinner(Spinner::Size::small, this));
    m_count->setObjectName(QStringLiteral("screen.progressCount"));
    m_count->setFont(Theme::font(14, QFont::Medium));
    row->addWidget(m_count, 1);
    auto* stop =
        new SecondaryButton(text("Stop", "Storage screens: button that stops the analysis"), this);
    stop->setObjectName(QStringLiteral("screen.stop"));
    stop->setAutoDefault(false);
    row->addWidget(stop);
    contentLayout()->addLayout(row);

    // 500 ms gives the twice-a-second refresh. The timer is started only in showEvent.
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &AnalysisProgressPanel::poll);
    connect(stop, &QPushButton::clicked, this, [this] {
        // With no task running, storageTask yields nothing and the click does nothing.
        if (const auto& task = m_model.storageTask()) {
            task->requestStop();
        }
    });
    poll();
}

// The progress object is dereferenced without a check, so the model must provide one at all times,
// even before any analysis. countText picks the singular for a count of 1, giving "Analyzing… 1
// file".
void AnalysisProgressPanel::poll() {
    const std::int64_t entries = m_model.storageProgress()->read().entries;
    m_count->setText(countText("Analyzing… %lld files", "Analyzing… %lld file",
                               "Storage screens: progress line of the analysis; %lld is the number "
                               "of files looked at so far",
                               entries));
}

// Polls before starting the timer, so the count is current at once rather than 500 ms later.
void AnalysisProgressPanel::showEvent(QShowEvent* event) {
    poll();
    m_timer->start();
    Card::showEvent(event);
}

// Stopping here means no polling happens while the panel is hidden, for example when no analysis
// runs.
void AnalysisProgressPanel::hideEvent(QHideEvent* event) {
    m_timer->stop();
    Card::hideEvent(event);
}

// Card padding 24. The label wraps and takes the spare width; the Analyze button only re-emits
// analyzeRequested.
StartPanel::StartPanel(const QString& message, QWidget* parent) : Card(24, parent) {
    setObjectName(QStringLiteral("screen.start"));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* label = plainLabel(message, this);
    label->setFont(Theme::font(14));
    label->setWordWrap(true);
    setTextColour(label, Theme::secondaryText());
    row->addWidget(label, 1);
    auto* analyze = new PrimaryButton(
        text("Analyze", "Button that starts the analysis of what fills the disk"), this);
    analyze->setObjectName(QStringLiteral("screen.analyze"));
    analyze->setAutoDefault(false);
    row->addWidget(analyze);
    contentLayout()->addLayout(row);
    connect(analyze, &QPushButton::clicked, this, &StartPanel::analyzeRequested);
}

// m_banners is created without a parent; it is added to this widget's row layout in the body.
NotesRow::NotesRow(QWidget* parent)
    : QWidget(parent), m_banners(new QVBoxLayout),
      m_settings(new SecondaryButton(
          text("Open Settings", "Storage screens: button beside notes about folders Tarvik can't "
                                "read; opens the system's privacy settings"),
          this)) {
    setObjectName(QStringLiteral("screen.notes"));
    auto* row = new QHBoxLayout(this);
    const QMargins room = Card::room();
    row->setContentsMargins(room.left(), 0, room.right(), 0);
    row->setSpacing(12);
    m_banners->setSpacing(8);
    row->addLayout(m_banners, 1);
    m_settings->setObjectName(QStringLiteral("screen.openSettings"));
    m_settings->setAutoDefault(false);
    row->addWidget(m_settings);
    connect(m_settings, &QPushButton::clicked, this,
            [] { model::SystemAccess::openFullDiskAccessSettings(); });
}

// Banners are rebuilt only when the notes differ from the last set, so repeated refreshes with the
// same notes keep their widgets. The settings button's visibility is applied on every call.
void NotesRow::setNotes(const std::vector<std::string>& notes, bool offerSettings) {
    if (notes != m_notes) {
        m_notes = notes;
        // takeAt(0) returns null once the layout is empty. Each taken item's widget and the item
        // itself are deleted, because the layout stops owning them once taken.
        while (QLayoutItem* item = m_banners->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const std::string& note : notes) {
            m_banners->addWidget(new NoteBanner(qs(note), NoteBanner::Tone::info, this));
        }
    }
    m_settings->setVisible(offerSettings);
}

// TabFocus means a click never gives the button focus, so the focus ring in paintEvent appears
// only for keyboard users.
RevealButton::RevealButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("row.reveal"));
    setToolTip(tooltipText(
        views::text("Show in File Manager",
                    "Help of a storage row's button that shows the folder in the file manager")));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize RevealButton::sizeHint() const {
    return {kRevealSymbol + 4 + kRevealPadding, kRevealSymbol + 4};
}

void RevealButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RevealButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Colour order: pressed draws a faded secondary at 0.6, hovered draws full text colour, and
// otherwise secondary. y centres the 18 px symbol vertically: at the hinted height of 22, y = 2.
void RevealButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor colour = isDown()    ? Theme::faded(Theme::secondaryText(), 0.6)
                          : m_hovered ? Theme::text()
                                      : Theme::secondaryText();
    const int y = (height() - kRevealSymbol) / 2;
    painter.drawPixmap(2, y,
                       Icons::pixmap(QStringLiteral("magnifyingglass.circle"), colour,
                                     kRevealSymbol, devicePixelRatioF()));
    if (hasFocus()) {
        // Only Tab gives the button the focus (a click doesn't): a ring round its circle, inside
        // the button's own small margin.
        painter.setRenderHint(QPainter::Antialiasing);
        // The ring's square is the symbol's square inset by 1.5 on each side, giving 15 px. A
        // corner radius of half that, 7.5, makes it a circle.
        const QRectF circle =
            QRectF(2, y, kRevealSymbol, kRevealSymbol).adjusted(1.5, 1.5, -1.5, -1.5);
        paintFocusRing(painter, circle, circle.width() / 2);
    }
}

} // namespace tarvik::views
