#pragma once
// The dashboard's panel "What takes your disk": the storage bar and a legend of the largest
// kinds, from this run's analysis or else from the summary kept after the last one. It leads to
// the storage screen and starts the first analysis when there is nothing to show.

#include "views/look/Card.h"
#include "views/storage/StorageLegend.h"

#include <cstdint>
#include <vector>

class QLabel;

namespace tarvik::app {
class AppModel;
}

namespace tarvik::services {
struct BucketBytes;
}

namespace tarvik::views {

class LinkButton;
class Spinner;
class StorageBar;

class StoragePanel : public Card {
    Q_OBJECT
public:
    explicit StoragePanel(app::AppModel& model, QWidget* parent = nullptr);

    // The legend's entries: the first eight kinds, then the unmeasured space when above 0.
    static std::vector<LegendEntry> legend(const std::vector<services::BucketBytes>& buckets,
                                           std::int64_t notMeasured);

private:
    void refresh();

    app::AppModel& m_model;
    Spinner* m_spinner;
    QLabel* m_status;
    LinkButton* m_details;
    LinkButton* m_analyze;
    StorageBar* m_bar;
    StorageLegend* m_legend;
    QLabel* m_empty;
};

} // namespace tarvik::views
