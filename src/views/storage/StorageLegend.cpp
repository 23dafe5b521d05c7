/*
 * Lays out and paints the legend as a grid of cells, each holding a dot, a title of at most two
 * lines and a byte count. No layout is kept: layoutEntry measures one entry from scratch, and
 * rowHeightFrom takes the tallest cell of a row. forEachCell walks the rows at the widget's
 * current width and gives each cell its origin. Painting, titleAt and the tooltip all reuse that
 * walk, so what is drawn and what is hit-tested agree. heightForWidth repeats the same row
 * arithmetic for any width, so the layout can size the widget to its entries.
 */
#include "views/storage/StorageLegend.h"

#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QStringList>
#include <QTextLayout>
#include <QToolTip>
#include <QtMath>

#include <algorithm>
#include <utility>

namespace tarvik::views {
namespace {

// The smallest column width. Narrower legends still get one column, squeezed.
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
        // The joining happens here once, so every later measurement and the tooltip use the same
        // string.
        entry.title = japaneseWordsKept(entry.title);
    }
    m_entries = std::move(entries);
    // The height depends on the entries through heightForWidth, so the layout must ask again.
    updateGeometry();
    update();
}

int StorageLegend::columns(int width) {
    // Example: width 400 gives (400 + 10) / 200 = 2 columns, and width 389 gives 399 / 200 = 1.
    // Two columns start at 390, where each is exactly 190 wide.
    return std::max(1, (width + kColumnSpacing) / (kMinimumColumn + kColumnSpacing));
}

qreal StorageLegend::columnWidth(int width) const {
    const int count = columns(width);
    // The spacing sits only between columns. Example: width 400 with 2 columns gives (400 − 10) /
    // 2 = 195 per column.
    return static_cast<qreal>(width - kColumnSpacing * (count - 1)) / count;
}

StorageLegend::Cell StorageLegend::layoutEntry(const LegendEntry& entry, qreal cellWidth,
                                               qreal& height) const {
    const QFont font = titleFont();
    const QFontMetricsF titleMetrics(font);
    const QFontMetricsF bytesMetrics(bytesFont());
    const qreal bytesWidth = bytesMetrics.horizontalAdvance(byteCount(entry.bytes));
    // The title gets what the dot, the byte count and the two spacings leave. The floor of 20
    // keeps the text layout from getting a zero or negative width in a cramped cell.
    const qreal room = std::max<qreal>(cellWidth - kDot - bytesWidth - 2 * kSpacing, 20);
    Cell cell;
    QTextLayout layout(entry.title, font);
    QTextOption option;
    // Breaks inside a word only when the word cannot fit the room on its own.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    qreal titleWidth = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room);
        // The check is on the second line, when text remains after it. Instead of wrapping
        // further, the whole rest is taken and elided to one line.
        if (lines.size() == kMaxTitleLines - 1 &&
            line.textStart() + line.textLength() < entry.title.size()) {
            // The last line there is room for takes the rest, cut with an ellipsis.
            const QString rest = entry.title.mid(line.textStart()).simplified();
            lines.append(titleMetrics.elidedText(rest, Qt::ElideRight, room));
            // Counts as cut only if elision changed the text. A rest that fits on the line is
            // drawn whole with no tooltip.
            cell.isCut = lines.back() != rest;
            titleWidth = std::max(titleWidth, titleMetrics.horizontalAdvance(lines.back()));
            break;
        }
        // Trimmed so the spaces at a wrap point do not count in the drawn line.
        lines.append(entry.title.mid(line.textStart(), line.textLength()).trimmed());
        titleWidth = std::max(titleWidth, line.naturalTextWidth());
    }
    layout.endLayout();
    cell.titleLines = lines.join(QLatin1Char('\n'));
    // Rounded up, then capped at the room, so the byte count placed after the title never pushes
    // past the cell.
    titleWidth = std::min<qreal>(qCeil(titleWidth), room);
    const qreal titleHeight =
        titleMetrics.lineSpacing() * static_cast<qreal>(std::max<qsizetype>(lines.size(), 1));
    // The cell is as tall as its tallest part, and the dot, title and bytes are each centred in
    // it.
    height = std::max({titleHeight, bytesMetrics.height(), kDot});
    cell.dot = QRectF(0, (height - kDot) / 2, kDot, kDot);
    cell.title = QRectF(kDot + kSpacing, (height - titleHeight) / 2, titleWidth, titleHeight);
    // The bytes follow the title's actual width, not the cell's right edge, so a short title keeps
    // its size close. The extra pixel keeps rounding from clipping the last glyph.
    cell.bytes = QRectF(cell.title.right() + kSpacing, (height - bytesMetrics.height()) / 2,
                        bytesWidth + 1, bytesMetrics.height());
    return cell;
}

qreal StorageLegend::rowHeightFrom(std::size_t start, int count, qreal cellWidth) const {
    qreal rowHeight = 0;
    // The last row may hold fewer than count entries.
    for (std::size_t i = start; i < std::min(m_entries.size(), start + count); ++i) {
        qreal height = 0;
        layoutEntry(m_entries[i], cellWidth, height);
        rowHeight = std::max(rowHeight, height);
    }
    return rowHeight;
}

template <typename Visit> void StorageLegend::forEachCell(Visit visit) const {
    const int count = columns(width());
    const qreal cellWidth = columnWidth(width());
    qreal top = 0;
    // Each row is laid out twice: once for its height and once for each cell's parts.
    for (std::size_t start = 0; start < m_entries.size(); start += count) {
        const qreal rowHeight = rowHeightFrom(start, count, cellWidth);
        for (std::size_t i = start; i < std::min(m_entries.size(), start + count); ++i) {
            qreal height = 0;
            const Cell cell = layoutEntry(m_entries[i], cellWidth, height);
            // x comes from the column index. y centres a shorter cell within its row's height.
            const QPointF origin(static_cast<qreal>(i - start) * (cellWidth + kColumnSpacing),
                                 top + (rowHeight - height) / 2);
            visit(m_entries[i], cell, origin);
        }
        top += rowHeight + kRowSpacing;
    }
}

std::pair<QString, bool> StorageLegend::titleAt(QPoint position) const {
    std::pair<QString, bool> found;
    // Cells do not overlap, so at most one matches. No match leaves the empty title and false.
    forEachCell([&](const LegendEntry&, const Cell& cell, QPointF origin) {
        if (cell.title.translated(origin).contains(position)) {
            found = {cell.titleLines, cell.isCut};
        }
    });
    return found;
}

bool StorageLegend::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QString whole;
        forEachCell([&](const LegendEntry& entry, const Cell& cell, QPointF origin) {
            // Only cut titles get a tooltip. It shows the entry's whole title, not the elided
            // lines.
            if (cell.isCut && cell.title.translated(origin).contains(help->pos())) {
                whole = entry.title;
            }
        });
        if (whole.isEmpty()) {
            // Hides any tooltip left from a cut title when the pointer moves to one that is not
            // cut.
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tooltipText(whole), this);
        }
        // The event counts as handled either way, so QWidget never shows a tooltip of its own.
        return true;
    }
    return QWidget::event(event);
}

int StorageLegend::heightForWidth(int width) const {
    const int count = columns(width);
    const qreal cellWidth = columnWidth(width);
    qreal total = 0;
    for (std::size_t start = 0; start < m_entries.size(); start += count) {
        const qreal rowHeight = rowHeightFrom(start, count, cellWidth);
        // The spacing goes before every row but the first. The total is rounded up to whole
        // pixels.
        total += rowHeight + (start == 0 ? 0 : kRowSpacing);
    }
    return qCeil(total);
}

QSize StorageLegend::sizeHint() const {
    return {600, heightForWidth(600)};
}

QSize StorageLegend::minimumSizeHint() const {
    // The minimum is one column at its narrowest width, with the height that needs.
    return {kMinimumColumn, heightForWidth(kMinimumColumn)};
}

void StorageLegend::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    forEachCell([&](const LegendEntry& entry, const Cell& cell, QPointF origin) {
        // Reset for each cell, because the text drawing below leaves a pen set.
        painter.setPen(Qt::NoPen);
        painter.setBrush(entry.colour);
        painter.drawEllipse(cell.dot.translated(origin));
        painter.setPen(Theme::text());
        painter.setFont(titleFont());
        painter.drawText(cell.title.translated(origin), Qt::AlignLeft | Qt::AlignTop,
                         cell.titleLines);
        painter.setPen(Theme::secondaryText());
        painter.setFont(bytesFont());
        painter.drawText(cell.bytes.translated(origin), Qt::AlignLeft | Qt::AlignVCenter,
                         byteCount(entry.bytes));
    });
}

} // namespace tarvik::views
