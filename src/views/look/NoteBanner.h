#pragma once
// A tinted message box: the tone's icon beside finished text that wraps to as many lines as it
// needs, on the tone's colour at 0.1.

#include <QWidget>

class QLabel;

namespace tarvik::views {

class NoteBanner : public QWidget {
    Q_OBJECT
public:
    enum class Tone { info, warning, danger };

    // text is shown verbatim, as plain text.
    NoteBanner(const QString& text, Tone tone, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    Tone tone() const { return m_tone; }

    static QString symbol(Tone tone);
    static QColor colour(Tone tone);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshIcon();

    Tone m_tone;
    QLabel* m_icon;
    QLabel* m_text;
};

} // namespace tarvik::views
