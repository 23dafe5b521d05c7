#pragma once
// One line of plain text that shortens itself in the middle (or where asked) when it has less
// room than it needs, so both ends of a path stay readable. The whole text is its tooltip when
// it is shortened.

#include <QWidget>

namespace tarvik::views {

class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr,
                         Qt::TextElideMode mode = Qt::ElideMiddle);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setColour(const QColor& colour);
    void setAlignment(Qt::Alignment alignment);
    // The text as painted now (shortened or whole).
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshTooltip();

    QString m_text;
    QColor m_colour;
    Qt::TextElideMode m_mode;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace tarvik::views
