#pragma once
// "Recent cleanups" on the dashboard: the newest six cleanups, one line each with when it ran,
// how many items it removed, what the tools removed and the bytes freed in all.

#include "services/StatsStore.h"
#include "views/look/Card.h"

#include <vector>

namespace tarvik::views {

class HistoryPanel : public Card {
    Q_OBJECT
public:
    explicit HistoryPanel(QWidget* parent = nullptr);

    void setHistory(const std::vector<services::StatsStore::CleanupRecord>& history);

private:
    QWidget* m_lines;
};

} // namespace tarvik::views
