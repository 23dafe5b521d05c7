#pragma once
// The segmented bar of the disk's use by storage kind, with the grey remainder for used space
// the analysis did not measure. Built from a live report or from the stored summary, so the
// dashboard and the storage screen draw the same bar from the same data.

#include "services/StatsStore.h"
#include "services/StorageReport.h"

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace tarvik::views {

struct StorageSegment {
    QColor colour;
    std::int64_t bytes = 0;
    friend bool operator==(const StorageSegment&, const StorageSegment&) = default;
};

struct StorageBarContent {
    std::vector<StorageSegment> segments; // drawn left to right
    std::int64_t total = 0;               // what the whole width stands for

    // The buckets largest first, then the remainder (always appended, also at 0 bytes);
    // total is the larger of the measured bytes and the disk's used bytes.
    static StorageBarContent fromReport(const services::StorageReport& report);
    // The stored buckets largest first, then the stored remainder; total is their sum.
    static StorageBarContent fromSummary(const services::StatsStore::StorageSummary& summary);
};

// The colour of the used space the analysis did not measure.
QColor unmeasuredColour();

// One painted segment: its left edge and width in the bar, in logical pixels.
struct SegmentSpan {
    QColor colour;
    qreal x = 0;
    qreal width = 0;
    friend bool operator==(const SegmentSpan&, const SegmentSpan&) = default;
};

// Lays the segments out in a bar width wide. Every segment, drawn or not, takes a 2-pixel gap
// from the width shared out; a segment of 0 bytes or less draws nothing; any other is at least
// 2 wide. Spans never reach past the bar's end (a very narrow bar cuts the last ones short or
// leaves them out), and a total of 0 or less gives an empty bar.
std::vector<SegmentSpan> layoutStorageBar(const StorageBarContent& content, qreal width);

class StorageBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 22;

    explicit StorageBar(QWidget* parent = nullptr);

    void setContent(StorageBarContent content);
    const StorageBarContent& content() const { return m_content; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StorageBarContent m_content;
};

} // namespace tarvik::views
