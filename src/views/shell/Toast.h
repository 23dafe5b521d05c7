#pragma once
// The toast: a short confirmation or warning in a capsule that floats at the bottom centre of the
// screen area, sliding and fading in from the bottom edge and out again. Its text is plain text;
// a check mark or a warning sign stands before it. A text wider than the area wraps (a long path
// inside a word, where it has to), so that all of it can be read.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace tarvik::views {

class Toast : public QWidget {
    Q_OBJECT
public:
    // The gap between the capsule and the bottom of the screen area.
    static constexpr int kBottomGap = 84;

    // parent: the screen area it floats over (it follows the parent's size).
    explicit Toast(QWidget* parent);

    // A text shows (a new one replaces the old at once); none hides the toast, which keeps its
    // sign while it leaves.
    void setText(const std::optional<QString>& text, bool isWarning = false);
    // The text shown or leaving; empty when hidden.
    QString text() const { return m_text; }
    bool isWarning() const { return m_isWarning; }

    // The capsule's rectangle in the parent (the widget also holds its shadow).
    QRect capsule() const;
    // The lines the text shows in, as wrapped at the parent's present width.
    QStringList shownLines() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QString m_text;
    bool m_isWarning = false;
    qreal m_progress = 0; // 0 out of sight … 1 in place
    QVariantAnimation* m_animation;
};

} // namespace tarvik::views
