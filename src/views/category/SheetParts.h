#pragma once
// Pieces the cleanup and move sheets share: the sheet's column, which lines up what it holds
// with the sheet's padding (cards and buttons draw their shadows past their painted edges, so
// they hang over by that room), the title text, the progress bar and the two alerts' look.

#include <QMargins>
#include <QString>

class QBoxLayout;
class QLabel;
class QLayout;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace tarvik::views::sheet {

// One phase's content of a sheet of the given width: rows with 16 between them and padding 28
// on every edge, measured from what is painted.
class Column {
public:
    explicit Column(QWidget* page);

    void add(QWidget* row);
    // A card hangs over the padding by its shadow room.
    void addCard(QWidget* card);
    // A row of buttons (and what stands beside them), measured from the painted buttons.
    void addButtons(QBoxLayout* row);

private:
    void addLayout(QLayout* layout, const QMargins& overhang);

    QVBoxLayout* m_layout;
    bool m_empty = true;
    int m_lastBottom = 0;
};

// The page of one phase: fixed to width, its height following its content.
QWidget* page(QWidget* parent, int width);
// A bold title at pixelSize, wrapped when long; plain text.
QLabel* title(const QString& text, qreal pixelSize, QWidget* parent);
// A thin determinate bar in the accent colour, without text.
QProgressBar* progressBar(QWidget* parent);
// Sets the bar's value to be painted with the rest of the sheet's next frame. QProgressBar
// paints a new value at once, before the words beside it that say the same figures: the window
// could show a full bar beside the previous report's words.
void setBarValue(QProgressBar* bar, int value);
// A dialog button that destroys: its label in the danger colour.
void markDestructive(QPushButton* button);

// A destructive confirmation: the title, its message, the destructive button and "Cancel",
// which has the focus and answers Escape. Deleted when it closes.
QMessageBox* confirmation(QWidget* parent, const QString& objectName, const QString& title,
                          const QString& message, const QString& destructive,
                          QPushButton** destructiveButton);

// The question before emptying the Trash, asked from the Trash screen and the cleanup sheet
// alike: confirmation() with its texts.
QMessageBox* emptyTrashConfirmation(QWidget* parent, const QString& objectName,
                                    QPushButton** emptyButton);

} // namespace tarvik::views::sheet
