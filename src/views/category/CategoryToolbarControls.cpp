#include "views/category/CategoryToolbarControls.h"

#include "app/AppModel.h"
#include "views/category/SizeFilter.h"
#include "views/category/Tooltip.h"
#include "views/look/Icons.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace tarvik::views {
namespace {

constexpr int kSearchPause = 300; // ms
constexpr int kSegmentPadding = 12;
constexpr int kHeight = 28;

int indexOf(SizeFilter filter) {
    const auto& filters = allSizeFilters();
    return static_cast<int>(std::find(filters.begin(), filters.end(), filter) - filters.begin());
}

} // namespace

CategoryToolbarControls::CategoryToolbarControls(app::AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_size(nullptr), m_search(new QLineEdit(this)),
      m_pause(new QTimer(this)) {
    setObjectName(QStringLiteral("category.toolbarControls"));
    QStringList labels;
    for (SizeFilter filter : allSizeFilters()) {
        labels.append(title(filter));
    }
    m_size = new SegmentedControl(labels, this);
    m_size->setObjectName(QStringLiteral("category.sizeFilter"));
    m_size->setAccessibleName(text("Size", "Label of the size filter picker"));
    m_size->setToolTip(
        tooltipOf(text("Show only items of this size or larger", "Tooltip of the size picker")));
    m_size->setCurrent(indexOf(storedSizeFilter(m_model)));
    connect(m_size, &SegmentedControl::chosen, this, [this](int index) {
        storeSizeFilter(m_model, allSizeFilters().at(static_cast<std::size_t>(index)));
    });
    connect(&m_model, &app::AppModel::sizeFilterChanged, this,
            [this] { m_size->setCurrent(indexOf(storedSizeFilter(m_model))); });

    m_search->setObjectName(QStringLiteral("category.search"));
    m_search->setPlaceholderText(text("Filter", "Prompt of the search field of category screens"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(Icons::icon(QStringLiteral("magnifyingglass"), Theme::secondaryText()),
                        QLineEdit::LeadingPosition);
    m_search->setFixedWidth(220);
    m_search->setFixedHeight(kHeight);
    m_search->installEventFilter(this);
    m_pause->setSingleShot(true);
    m_pause->setInterval(kSearchPause);
    connect(m_pause, &QTimer::timeout, this, &CategoryToolbarControls::report);
    connect(m_search, &QLineEdit::textEdited, this, [this] { m_pause->start(); });
    // The clear button edits the text without a textEdited signal.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& value) {
        if (value.isEmpty()) {
            report();
        }
    });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(m_size);
    layout->addWidget(m_search);
}

QString CategoryToolbarControls::searchText() const {
    return m_search->text();
}

void CategoryToolbarControls::setSearchText(const QString& text) {
    m_search->setText(text);
    report();
}

void CategoryToolbarControls::report() {
    m_pause->stop();
    const QString value = m_search->text();
    if (value == m_reported) {
        return;
    }
    m_reported = value;
    Q_EMIT searchTextChanged(value);
}

bool CategoryToolbarControls::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_search && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !m_search->text().isEmpty()) {
        m_search->clear();
        report();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

SegmentedControl::SegmentedControl(QStringList labels, QWidget* parent)
    : QWidget(parent), m_labels(std::move(labels)) {
    setFont(Theme::font(12, QFont::DemiBold));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void SegmentedControl::setCurrent(int index) {
    if (index < 0 || index >= m_labels.size() || index == m_current) {
        return;
    }
    m_current = index;
    update();
}

QSize SegmentedControl::sizeHint() const {
    int width = 4;
    for (int index = 0; index < m_labels.size(); ++index) {
        width += segment(index).width();
    }
    return {width, kHeight};
}

QRect SegmentedControl::segment(int index) const {
    const QFontMetrics metrics = fontMetrics();
    int x = 2;
    for (int before = 0; before < index; ++before) {
        x += metrics.horizontalAdvance(m_labels[before]) + 2 * kSegmentPadding;
    }
    return {x, 2, metrics.horizontalAdvance(m_labels[index]) + 2 * kSegmentPadding, kHeight - 4};
}

int SegmentedControl::segmentAt(const QPoint& point) const {
    for (int index = 0; index < m_labels.size(); ++index) {
        if (segment(index).contains(point)) {
            return index;
        }
    }
    return -1;
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::hairline(), 1));
    painter.setBrush(Theme::faded(Theme::text(), 0.05));
    painter.drawRoundedRect(track, 8, 8);
    for (int index = 0; index < m_labels.size(); ++index) {
        const QRect area = segment(index);
        if (index == m_current) {
            painter.setPen(QPen(Theme::hairline(), 1));
            painter.setBrush(Theme::surface());
            painter.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        } else if (index > 0 && index - 1 != m_current) {
            painter.fillRect(QRect(area.left(), area.top() + 6, 1, area.height() - 12),
                             Theme::hairline());
        }
        painter.setPen(index == m_current ? Theme::accentDeep() : Theme::secondaryText());
        painter.drawText(area, Qt::AlignCenter, m_labels[index]);
    }
    if (hasFocus()) {
        painter.setPen(QPen(Theme::faded(Theme::accent(), 0.6), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track, 8, 8);
    }
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent* event) {
    const int index = segmentAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index >= 0) {
        setCurrent(index);
        Q_EMIT chosen(index);
    }
}

void SegmentedControl::keyPressEvent(QKeyEvent* event) {
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    const int index = m_current + step;
    if (step == 0 || index < 0 || index >= m_labels.size()) {
        QWidget::keyPressEvent(event);
        return;
    }
    setCurrent(index);
    Q_EMIT chosen(index);
}

} // namespace tarvik::views
