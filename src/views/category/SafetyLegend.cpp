/*
 * Lays out a legend: a wrapped sentence on top, then one entry per safety level, each an icon, a
 * coloured title and a grey meaning. resizeEvent places the entries by hand: on one row when their
 * widths plus 16-pixel gaps fit the widget's width, otherwise stacked with 4 pixels between them.
 * sizeHint, minimumSizeHint, heightForWidth and resizeEvent all use the same one-row width test,
 * so the height the parent layout reserves matches where the entries are placed.
 */
#include "views/category/SafetyLegend.h"

#include "views/category/SafetyLook.h"
#include "views/look/Icons.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace tarvik::views {
namespace {

constexpr int kLineSpacing = 16;
constexpr int kStackSpacing = 4;
constexpr int kSentenceGap = 6;

// The entry gets a fixed size policy, so its size hint is the size resizeEvent gives it.
QWidget* entry(model::Safety safety, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("category.legendEntry"));
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    const QFont strong = Theme::font(11.5, QFont::DemiBold);
    auto* icon = new QLabel(widget);
    // The icon's side equals the bold font's ascent, so the icon stands as tall as the title's
    // letters.
    const int side = QFontMetrics(strong).ascent();
    icon->setPixmap(Icons::pixmap(SafetyLook::symbol(safety), SafetyLook::colour(safety), side,
                                  widget->devicePixelRatioF()));
    auto* title = plainLabel(SafetyLook::title(safety), widget);
    title->setFont(strong);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, SafetyLook::colour(safety));
    title->setPalette(palette);
    auto* meaning = plainLabel(SafetyLook::meaning(safety), widget);
    meaning->setFont(Theme::font(11.5));
    // Reuses the title's palette and changes only the text colour for the meaning.
    palette.setColor(QPalette::WindowText, Theme::secondaryText());
    meaning->setPalette(palette);
    layout->addWidget(icon);
    layout->addSpacing(-2);
    layout->addWidget(title);
    layout->addWidget(meaning);
    widget->setToolTip(tooltipText(SafetyLook::help(safety)));
    widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return widget;
}

} // namespace

SafetyLegend::SafetyLegend(std::vector<model::Safety> levels, QWidget* parent)
    : QWidget(parent),
      m_sentence(plainLabel(
          text("Labels show how safe it is to delete each item. Nothing is selected for you.",
               "Safety legend: the sentence above the labels"),
          this)) {
    setObjectName(QStringLiteral("category.safetyLegend"));
    m_sentence->setFont(Theme::font(11.5));
    m_sentence->setWordWrap(true);
    QPalette palette = m_sentence->palette();
    palette.setColor(QPalette::WindowText, Theme::secondaryText());
    m_sentence->setPalette(palette);
    // Entries follow the order of levels. With no levels, the legend is just the sentence.
    for (model::Safety safety : levels) {
        m_entries.push_back(entry(safety, this));
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets a parent layout ask for the height at the width it offers, since the
    // sentence wraps and the entries may stack.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int SafetyLegend::oneLineWidth() const {
    int width = 0;
    for (QWidget* widget : m_entries) {
        width += widget->sizeHint().width();
    }
    // For example, entries 120, 140 and 100 wide give 360 + 2 × 16 = 392. The max keeps an empty
    // list at 0 instead of −16.
    return width + kLineSpacing * std::max<int>(0, static_cast<int>(m_entries.size()) - 1);
}

int SafetyLegend::entriesHeight(int width) const {
    if (m_entries.empty()) {
        return 0;
    }
    // Every entry's height is taken from the first one.
    const int line = m_entries.front()->sizeHint().height();
    if (oneLineWidth() <= width) {
        return line;
    }
    const auto count = static_cast<int>(m_entries.size());
    // For example, three entries 18 high, stacked, give 3 × 18 + 2 × 4 = 62.
    return count * line + (count - 1) * kStackSpacing;
}

QSize SafetyLegend::sizeHint() const {
    // The preferred width holds all entries on one row and the sentence unwrapped, whichever is
    // wider.
    const int width = std::max(oneLineWidth(), m_sentence->sizeHint().width());
    return {width, heightForWidth(width)};
}

QSize SafetyLegend::minimumSizeHint() const {
    // The minimum is the widest single entry, the narrowest width at which stacked entries still
    // fit. The sentence wraps to that width.
    int widest = 0;
    for (QWidget* widget : m_entries) {
        widest = std::max(widest, widget->sizeHint().width());
    }
    return {widest, heightForWidth(widest)};
}

int SafetyLegend::heightForWidth(int width) const {
    const int entries = entriesHeight(width);
    // The gap below the sentence is added only when there are entries.
    return m_sentence->heightForWidth(width) + (entries > 0 ? kSentenceGap + entries : 0);
}

void SafetyLegend::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int sentence = m_sentence->heightForWidth(width());
    m_sentence->setGeometry(0, 0, width(), sentence);
    // The same test as entriesHeight, applied at the widget's current width.
    const bool stacked = isStacked();
    int x = 0;
    int y = sentence + kSentenceGap;
    for (QWidget* widget : m_entries) {
        const QSize size = widget->sizeHint();
        widget->setGeometry(x, y, size.width(), size.height());
        if (stacked) {
            y += size.height() + kStackSpacing;
        } else {
            x += size.width() + kLineSpacing;
        }
    }
}

} // namespace tarvik::views
