/*
 * A clickable row for one category on a group card, built as a QAbstractButton whose layout holds
 * an icon, a wrapping title, a size label, a mini spinner and a chevron. refresh reads the model's
 * live result for the category, falls back to the size stored by the last scan, and picks the size
 * text, font and colour by the result's state. A click asks the model for the category's
 * destination. A rounded accent background is painted only on hover, press or keyboard-reached
 * focus, which the event overrides track.
 */
#include "views/shell/CategoryLine.h"

#include "app/AppModel.h"
#include "views/look/Icons.h"
#include "views/look/Spinner.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace tarvik::views {
namespace {

// The pixmap is side pixels square, centred in a column width pixels wide (the category symbol is
// 16 in 20), and drawn at the parent's device pixel ratio.
QLabel* symbolLabel(const QString& symbol, const QColor& colour, int side, int width,
                    QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(Icons::pixmap(symbol, colour, side, parent->devicePixelRatioF()));
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Only WindowText changes, in a copy of the label's palette, so its other roles stay as they were.
void setColour(QLabel* label, const QColor& colour) {
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
}

} // namespace

CategoryLine::CategoryLine(app::AppModel& model, model::CategoryID category, QWidget* parent)
    : QAbstractButton(parent), m_model(model), m_category(category), m_size(plainLabel({}, this)),
      m_spinner(new Spinner(Spinner::Size::mini, this)) {
    setObjectName(QStringLiteral("dashboard.line.") + qs(std::string(model::rawValue(category))));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    const QString title = qs(model::title(category));
    setAccessibleName(title);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 7, 8, 7);
    row->setSpacing(10);
    row->addWidget(
        symbolLabel(qs(std::string(model::systemImage(category))), Theme::accent(), 16, 20, this));
    auto* titleLabel = plainLabel(title, this);
    titleLabel->setFont(Theme::font(13));
    // A long (translated) title wraps between words, so two group cards fit the smallest window.
    titleLabel->setWordWrap(true);
    setColour(titleLabel, Theme::text());
    row->addWidget(titleLabel, 1);
    m_size->setObjectName(QStringLiteral("dashboard.line.size"));
    row->addWidget(m_size);
    row->addWidget(m_spinner);
    row->addWidget(symbolLabel(QStringLiteral("chevron.right"),
                               Theme::faded(Theme::secondaryText(), 0.6), 10, 10, this));

    connect(this, &QAbstractButton::clicked, this,
            [this] { m_model.requestDestination(app::SidebarDestination::category(m_category)); });
    // Called last, once the size label and spinner exist, so the line shows the model's state
    // before its first paint.
    refresh();
}

void CategoryLine::refresh() {
    // The result is read in place: a copy would copy every item of the category.
    const auto& results = m_model.results();
    const auto entry = results.find(m_category);
    // A category with no entry in the results counts as idle.
    const auto state =
        entry == results.end() ? model::CategoryResult::State::idle : entry->second.state;
    const auto& lastScan = m_model.stats().stats().lastScan;
    // stored stays 0 with no last scan or when the scan has no size for this category, and 0
    // leaves the idle text empty.
    std::int64_t stored = 0;
    if (lastScan) {
        const auto found = lastScan->categorySizes.find(std::string(model::rawValue(m_category)));
        stored = found == lastScan->categorySizes.end() ? 0 : found->second;
    }

    m_spinner->setVisible(state == model::CategoryResult::State::scanning);
    switch (state) {
    case model::CategoryResult::State::idle:
        // Idle shows the stored size, faded; a stored size of 0 gives empty text, which hides the
        // label below.
        m_size->setText(stored > 0 ? byteCount(stored) : QString());
        m_size->setFont(Theme::font(13, QFont::Medium));
        setColour(m_size, Theme::faded(Theme::secondaryText(), 0.7));
        break;
    case model::CategoryResult::State::scanning:
        // While scanning, the label is emptied and so hidden, leaving only the spinner.
        m_size->clear();
        break;
    case model::CategoryResult::State::done:
        m_size->setFont(Theme::font(13, QFont::DemiBold));
        // entry is found here: a missing entry gives idle, never done. A total of 0 shows a dash
        // instead of a size.
        if (const std::int64_t total = entry->second.totalSize(); total > 0) {
            m_size->setText(byteCount(total));
            setColour(m_size, Theme::text());
        } else {
            m_size->setText(QStringLiteral("\u2014"));
            setColour(m_size, Theme::secondaryText());
        }
        break;
    }
    // A hidden label takes no room in the row, so an empty size leaves no gap before the spinner
    // or chevron.
    m_size->setVisible(!m_size->text().isEmpty());
}

QString CategoryLine::sizeText() const {
    return m_size->text();
}

bool CategoryLine::isSpinning() const {
    // isHidden, unlike isVisible, does not depend on the line itself being shown.
    return !m_spinner->isHidden();
}

QSize CategoryLine::sizeHint() const {
    return layout()->sizeHint();
}

void CategoryLine::paintEvent(QPaintEvent*) {
    // Otherwise nothing is drawn and the row stays transparent; a press is twice as strong (0.12)
    // as hover or focus (0.06).
    if (!m_hovered && !isDown() && !(hasFocus() && m_keyboardFocus)) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::faded(Theme::accent(), isDown() ? 0.12 : 0.06));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

void CategoryLine::focusInEvent(QFocusEvent* event) {
    // Set anew on each focus-in: only Tab or Backtab counts, so focus from any other reason draws
    // no highlight.
    m_keyboardFocus =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void CategoryLine::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    // Repaints so the hover background appears or goes at once.
    update();
    QAbstractButton::enterEvent(event);
}

void CategoryLine::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace tarvik::views
