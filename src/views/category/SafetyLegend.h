#pragma once
// The explanation of the safety labels above a category list: one sentence, then each level's
// label and meaning, on one line when they fit and one under the other when they don't.

#include "model/Safety.h"

#include <QWidget>

#include <vector>

class QBoxLayout;

namespace tarvik::views {

class SafetyLegend : public QWidget {
    Q_OBJECT
public:
    explicit SafetyLegend(std::vector<model::Safety> levels, QWidget* parent = nullptr);

    bool isStacked() const { return m_stacked; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int width);
    int oneLineWidth() const;

    QBoxLayout* m_entries;
    std::vector<QWidget*> m_entryWidgets;
    bool m_stacked = false;
};

} // namespace tarvik::views
