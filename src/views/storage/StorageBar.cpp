/*
 * Builds the storage bar's segments from either source and paints them. fromReport and fromSummary
 * both go through withBuckets, which adds one segment per bucket and then the unmeasured
 * remainder. layoutStorageBar turns that content into pixel spans for a given width. paintEvent
 * calls it on every paint with the current width, so a resize needs no stored layout. setContent
 * replaces the content and schedules a repaint.
 */
#include "views/storage/StorageBar.h"

#include "views/look/Theme.h"
#include "views/storage/StorageParts.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace tarvik::views {
namespace {

// Every segment reserves this gap, including one of 0 bytes. The share left for bytes therefore
// depends only on how many segments there are, not on which ones draw.
constexpr qreal kGap = 2;
// Keeps a tiny bucket visible. Because of it, the spans can add up to more than the shared width;
// the clamp to the bar's end absorbs the difference.
constexpr qreal kMinimumWidth = 2;
constexpr qreal kRadius = 6;

// The remainder always comes last, even at 0 bytes. The layout then skips it, but it still takes
// its gap.
StorageBarContent withBuckets(const std::vector<services::BucketBytes>& buckets,
                              std::int64_t notMeasured) {
    StorageBarContent content;
    for (const services::BucketBytes& entry : buckets) {
        content.segments.push_back({bucketColour(entry.bucket), entry.bytes});
    }
    content.segments.push_back({unmeasuredColour(), notMeasured});
    return content;
}

} // namespace

QColor unmeasuredColour() {
    return Theme::faded(Theme::secondaryText(), 0.35);
}

StorageBarContent StorageBarContent::fromReport(const services::StorageReport& report) {
    const std::int64_t measured = report.measured();
    // Example: diskUsed 500 and measured 420 give a remainder of 80 and a total of 500. With
    // measured 520, the remainder clamps to 0 and the total becomes 520, so the buckets still fit
    // the width.
    StorageBarContent content =
        withBuckets(report.sortedBuckets(), std::max<std::int64_t>(report.diskUsed - measured, 0));
    content.total = std::max(measured, report.diskUsed);
    return content;
}

StorageBarContent
StorageBarContent::fromSummary(const services::StatsStore::StorageSummary& summary) {
    // The stored remainder goes in as it is; the summary already holds it.
    StorageBarContent content = withBuckets(summary.sortedBuckets(), summary.notMeasured);
    for (const StorageSegment& segment : content.segments) {
        // The total counts the stored remainder with the buckets. fromReport instead uses the
        // disk's used bytes.
        content.total = services::saturatingAdd(content.total, segment.bytes);
    }
    return content;
}

std::vector<SegmentSpan> layoutStorageBar(const StorageBarContent& content, qreal width) {
    std::vector<SegmentSpan> spans;
    if (content.total <= 0 || width <= 0) {
        return spans;
    }
    const auto count = static_cast<qreal>(content.segments.size());
    // Example: width 400 with 5 segments leaves 390 to share. A segment holding a quarter of the
    // total gets 97.5 pixels.
    const qreal shared = std::max<qreal>(width - kGap * count, 0);
    const auto total = static_cast<qreal>(content.total);
    qreal x = 0;
    for (const StorageSegment& segment : content.segments) {
        if (segment.bytes <= 0) {
            continue;
        }
        // Once x has passed the end, the remaining segments are dropped rather than given
        // zero-width spans.
        if (x >= width) {
            break;
        }
        const qreal wanted =
            std::max(static_cast<qreal>(segment.bytes) * shared / total, kMinimumWidth);
        // Bytes beyond the total (a stale or odd report) must not paint past the bar's end.
        const qreal drawn = std::min(wanted, width - x);
        spans.push_back({segment.colour, x, drawn});
        // The gap follows only drawn segments. It can push x past the width, which stops the loop
        // on the next drawn segment.
        x += drawn + kGap;
    }
    return spans;
}

StorageBar::StorageBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StorageBar::setContent(StorageBarContent content) {
    m_content = std::move(content);
    update();
}

QSize StorageBar::sizeHint() const {
    return {400, kHeight};
}

QSize StorageBar::minimumSizeHint() const {
    return {40, kHeight};
}

void StorageBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // A single rounded clip gives the first and last segments rounded ends without shaping each
    // rectangle.
    clip.addRoundedRect(QRectF(0, 0, width(), kHeight), kRadius, kRadius);
    painter.setClipPath(clip);
    painter.setPen(Qt::NoPen);
    for (const SegmentSpan& span : layoutStorageBar(m_content, width())) {
        painter.fillRect(QRectF(span.x, 0, span.width, kHeight), span.colour);
    }
}

} // namespace tarvik::views
