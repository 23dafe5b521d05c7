#include "views/storage/StorageLegend.h"

#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <utility>

namespace tarvik::views {
namespace {

constexpr int kMinimumColumn = 190;
constexpr int kColumnSpacing = 10;
constexpr int kRowSpacing = 8;
constexpr qreal kDot = 9;
constexpr qreal kSpacing = 6;
constexpr int kMaxTitleLines = 2;

QFont titleFont() {
    return Theme::font(12);
}
QFont bytesFont() {
    return Theme::font(12, QFont::DemiBold);
}

} // namespace

StorageLegend::StorageLegend(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StorageLegend::setEntries(std::vector<LegendEntry> entries) {
    // A title that wraps breaks between words, never inside a Japanese word ("キャッ/シュ").
    for (LegendEntry& entry : entries) {
        entry.title = japaneseWordsKept(entry.title);
    }
    m_entries = std::move(entries);
    updateGeometry();
    update();
}

int StorageLegend::columns(int width) {
    return std::max(1, (width + kColumnSpacing) / (kMinimumColumn + kColumnSpacing));
}

qreal StorageLegend::columnWidth(int width) const {
    const int count = columns(width);
    return static_cast<qreal>(width - kColumnSpacing * (count - 1)) / count;
}

StorageLegend::Cell StorageLegend::layoutEntry(const LegendEntry& entry, qreal cellWidth,
                                               qreal& height) const {
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF bytesMetrics(bytesFont());
    const qreal bytesWidth = bytesMetrics.horizontalAdvance(byteCount(entry.bytes));
    const qreal room = std::max<qreal>(cellWidth - kDot - bytesWidth - 2 * kSpacing, 20);
    const QRectF wrapped =
        titleMetrics.boundingRect(QRectF(0, 0, room, 1000), Qt::TextWordWrap, entry.title);
    const qreal titleWidth = std::min(qCeil(wrapped.width()) + 0.0, room);
    const qreal titleHeight =
        std::min(wrapped.height(), titleMetrics.lineSpacing() * kMaxTitleLines);
    height = std::max({titleHeight, bytesMetrics.height(), kDot});
    Cell cell;
    cell.dot = QRectF(0, (height - kDot) / 2, kDot, kDot);
    cell.title = QRectF(kDot + kSpacing, (height - titleHeight) / 2, titleWidth, titleHeight);
    cell.bytes = QRectF(cell.title.right() + kSpacing, (height - bytesMetrics.height()) / 2,
                        bytesWidth + 1, bytesMetrics.height());
    return cell;
}

int StorageLegend::heightForWidth(int width) const {
    const int count = columns(width);
    const qreal cellWidth = columnWidth(width);
    qreal total = 0;
    for (std::size_t start = 0; start < m_entries.size(); start += count) {
        qreal rowHeight = 0;
        for (std::size_t i = start; i < std::min(m_entries.size(), start + count); ++i) {
            qreal height = 0;
            layoutEntry(m_entries[i], cellWidth, height);
            rowHeight = std::max(rowHeight, height);
        }
        total += rowHeight + (start == 0 ? 0 : kRowSpacing);
    }
    return qCeil(total);
}

QSize StorageLegend::sizeHint() const {
    return {600, heightForWidth(600)};
}

QSize StorageLegend::minimumSizeHint() const {
    return {kMinimumColumn, heightForWidth(kMinimumColumn)};
}

void StorageLegend::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int count = columns(width());
    const qreal cellWidth = columnWidth(width());
    qreal top = 0;
    for (std::size_t start = 0; start < m_entries.size(); start += count) {
        qreal rowHeight = 0;
        for (std::size_t i = start; i < std::min(m_entries.size(), start + count); ++i) {
            qreal height = 0;
            layoutEntry(m_entries[i], cellWidth, height);
            rowHeight = std::max(rowHeight, height);
        }
        for (std::size_t i = start; i < std::min(m_entries.size(), start + count); ++i) {
            const LegendEntry& entry = m_entries[i];
            qreal height = 0;
            const Cell cell = layoutEntry(entry, cellWidth, height);
            const QPointF origin(static_cast<qreal>(i - start) * (cellWidth + kColumnSpacing),
                                 top + (rowHeight - height) / 2);
            painter.setPen(Qt::NoPen);
            painter.setBrush(entry.colour);
            painter.drawEllipse(cell.dot.translated(origin));
            painter.setPen(Theme::text());
            painter.setFont(titleFont());
            painter.save();
            painter.setClipRect(cell.title.translated(origin));
            painter.drawText(cell.title.translated(origin), Qt::TextWordWrap | Qt::AlignLeft,
                             entry.title);
            painter.restore();
            painter.setPen(Theme::secondaryText());
            painter.setFont(bytesFont());
            painter.drawText(cell.bytes.translated(origin), Qt::AlignLeft | Qt::AlignVCenter,
                             byteCount(entry.bytes));
        }
        top += rowHeight + kRowSpacing;
    }
}

} // namespace tarvik::views
