#pragma once
// The header tile of a screen or sheet: a white symbol on the accent gradient in a rounded
// square (46 × 46, corner radius 13).

#include <QWidget>

namespace tarvik::views {

class SymbolTile : public QWidget {
    Q_OBJECT
public:
    explicit SymbolTile(QString symbol, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kSide = 46;
    QString m_symbol;
};

} // namespace tarvik::views
