#pragma once
// The explanation of the safety labels above a category list: one sentence, then each level's
// label and meaning, on one line when they fit and one under the other when they don't.

#include "model/Safety.h"

#include <QWidget>

#include <vector>

class QLabel;

namespace tarvik::views {

class SafetyLegend : public QWidget {
    Q_OBJECT
public:
    explicit SafetyLegend(std::vector<model::Safety> levels, QWidget* parent = nullptr);

    // The entries stand one under the other at this width.
    bool isStacked() const { return oneLineWidth() > width(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int oneLineWidth() const;
    int entriesHeight(int width) const;

    QLabel* m_sentence;
    std::vector<QWidget*> m_entries;
};

} // namespace tarvik::views
