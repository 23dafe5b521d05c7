#pragma once
// A line of facts joined by " · " (a category's total and what is ticked in it) that breaks
// only between its facts when it has too little room: the facts that fit share a line, and a
// separator never ends or starts one. No fact is split.

#include <QLabel>
#include <QStringList>

namespace tarvik::views {

class FactsLabel : public QLabel {
    Q_OBJECT
public:
    explicit FactsLabel(QWidget* parent = nullptr);

    // The facts of text, which joins them by the separator (model::Text::kSeparator).
    void setLine(const QString& text);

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
};

} // namespace tarvik::views
