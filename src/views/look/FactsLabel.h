#pragma once
// A line of facts joined by " · " (a category's total and what is ticked in it) that breaks
// between its facts when it has too little room: the facts that fit share a line, and a
// separator never ends or starts one. A fact is split only where it is allowed to wrap and
// wider than a line by itself.

#include <QLabel>
#include <QStringList>

namespace tarvik::views {

class FactsLabel : public QLabel {
    Q_OBJECT
public:
    explicit FactsLabel(QWidget* parent = nullptr);

    // The facts of text, which joins them by the separator (model::Text::kSeparator).
    void setLine(const QString& text);
    // Whether a fact too wide for a line of its own wraps between its words (a line that may
    // be a sentence), so that the label is as narrow as its widest word; off, a fact is never
    // split and the label is as narrow as its widest fact.
    void setWrapsInsideFacts(bool wraps);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // Every fact on one line.
    QSize sizeHint() const override;
    // The widest fact.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The facts in lines for a label width wide.
    QString linesFor(int width) const;
    int framing() const;

    QStringList m_facts;
    bool m_wrapsInsideFacts = false;
};

} // namespace tarvik::views
