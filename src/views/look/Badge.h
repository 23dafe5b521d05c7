#pragma once
// A small capsule: an optional symbol and a short text on a tinted background.

#include <QWidget>

namespace tarvik::views {

class Badge : public QWidget {
    Q_OBJECT
public:
    Badge(const QString& text, const QColor& foreground, const QColor& background,
          QWidget* parent = nullptr, qreal pixelSize = 11);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setSymbol(const QString& symbol);
    void setColours(const QColor& foreground, const QColor& background);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QString m_symbol;
    QColor m_foreground;
    QColor m_background;
};

} // namespace tarvik::views
