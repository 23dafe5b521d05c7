#pragma once
// A label for a number that changes in place: when its text changes while it shows, the
// characters that changed roll up out of sight as the new ones roll up into place, and what
// follows them slides to its new place. text() is always the new text.

#include <QLabel>

class QVariantAnimation;

namespace tarvik::views {

class RollingLabel : public QLabel {
    Q_OBJECT
public:
    explicit RollingLabel(QWidget* parent = nullptr);

    // Shows text, rolling from the text shown now when the label is visible.
    void roll(const QString& text);
    // The roll (stopped when none runs).
    QVariantAnimation* motion() const { return m_animation; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* m_animation;
    QString m_previous; // the text rolling away
    qreal m_progress = 1;
};

} // namespace tarvik::views
