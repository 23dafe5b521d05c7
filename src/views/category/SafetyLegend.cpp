#include "views/category/SafetyLegend.h"

#include "views/category/SafetyLook.h"
#include "views/category/Tooltip.h"
#include "views/look/Icons.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QBoxLayout>
#include <QLabel>

#include <algorithm>

namespace tarvik::views {
namespace {

constexpr int kLineSpacing = 16;
constexpr int kStackSpacing = 4;

QWidget* entry(model::Safety safety, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("category.legendEntry"));
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    const QFont strong = Theme::font(11.5, QFont::DemiBold);
    auto* icon = new QLabel(widget);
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
    palette.setColor(QPalette::WindowText, Theme::secondaryText());
    meaning->setPalette(palette);
    layout->addWidget(icon);
    layout->addSpacing(-2);
    layout->addWidget(title);
    layout->addWidget(meaning);
    widget->setToolTip(tooltipOf(SafetyLook::help(safety)));
    widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return widget;
}

} // namespace

SafetyLegend::SafetyLegend(std::vector<model::Safety> levels, QWidget* parent)
    : QWidget(parent), m_entries(new QBoxLayout(QBoxLayout::LeftToRight)) {
    setObjectName(QStringLiteral("category.safetyLegend"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* sentence = plainLabel(
        text("Labels show how safe it is to delete each item. Nothing is selected for you.",
             "Safety legend: the sentence above the labels"),
        this);
    sentence->setFont(Theme::font(11.5));
    sentence->setWordWrap(true);
    QPalette palette = sentence->palette();
    palette.setColor(QPalette::WindowText, Theme::secondaryText());
    sentence->setPalette(palette);
    column->addWidget(sentence);
    m_entries->setContentsMargins(0, 0, 0, 0);
    m_entries->setSpacing(kLineSpacing);
    for (model::Safety safety : levels) {
        QWidget* widget = entry(safety, this);
        m_entryWidgets.push_back(widget);
        m_entries->addWidget(widget, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    m_entries->addStretch();
    column->addLayout(m_entries);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int SafetyLegend::oneLineWidth() const {
    int width = 0;
    for (QWidget* widget : m_entryWidgets) {
        width += widget->sizeHint().width();
    }
    return width + kLineSpacing * std::max<int>(0, static_cast<int>(m_entryWidgets.size()) - 1);
}

QSize SafetyLegend::sizeHint() const {
    return {oneLineWidth(), QWidget::sizeHint().height()};
}

QSize SafetyLegend::minimumSizeHint() const {
    int widest = 0;
    for (QWidget* widget : m_entryWidgets) {
        widest = std::max(widest, widget->sizeHint().width());
    }
    return {widest, QWidget::minimumSizeHint().height()};
}

void SafetyLegend::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(width());
}

void SafetyLegend::arrange(int width) {
    const bool stacked = oneLineWidth() > width;
    if (stacked == m_stacked) {
        return;
    }
    m_stacked = stacked;
    m_entries->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_entries->setSpacing(stacked ? kStackSpacing : kLineSpacing);
    updateGeometry();
}

} // namespace tarvik::views
