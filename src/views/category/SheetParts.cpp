/*
 * Builds parts that sheets share. Column stacks rows in a page and offsets each by its overhang,
 * so painted edges meet the padding and stand 16 pixels apart. The other functions make a
 * fixed-width page, a bold title, a thin progress bar that updates with the next frame, and
 * destructive confirmations whose Cancel answers Return and Escape.
 */
#include "views/category/SheetParts.h"

#include "views/look/Alert.h"
#include "views/look/Buttons.h"
#include "views/look/Card.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvik::views::sheet {
namespace {

constexpr int kRowSpacing = 16;

} // namespace

Column::Column(QWidget* page) : m_layout(new QVBoxLayout(page)) {
    m_layout->setSpacing(0);
    // The bottom margin here is provisional; each addLayout rewrites it for the last row.
    m_layout->setContentsMargins(0, 0, 0, Theme::kScreenPadding);
}

void Column::add(QWidget* row) {
    auto* holder = new QHBoxLayout;
    holder->addWidget(row);
    addLayout(holder, {});
}

void Column::addCard(QWidget* card) {
    auto* holder = new QHBoxLayout;
    holder->addWidget(card);
    addLayout(holder, Card::room());
}

void Column::addButtons(QBoxLayout* row) {
    addLayout(row, PrimaryButton::room());
}

// Side margins are the padding minus the overhang. For example, with a padding of 28 and a card
// room of 12, a card's row gets margins of 16, so its painted edge sits at 28.
void Column::addLayout(QLayout* layout, const QMargins& overhang) {
    layout->setContentsMargins(Theme::kScreenPadding - overhang.left(), 0,
                               Theme::kScreenPadding - overhang.right(), 0);
    // The first row sets the page's top margin instead of adding spacing.
    if (m_empty) {
        QMargins margins = m_layout->contentsMargins();
        margins.setTop(Theme::kScreenPadding - overhang.top());
        m_layout->setContentsMargins(margins);
        m_empty = false;
    } else {
        // The spacing subtracts both overhangs. For example, a card with a top room of 12 below a
        // plain row gets 16 − 0 − 12 = 4, so the painted gap stays 16.
        m_layout->addSpacing(kRowSpacing - m_lastBottom - overhang.top());
    }
    m_layout->addLayout(layout);
    m_lastBottom = overhang.bottom();
    // Recomputed after every add, so the final bottom margin always matches the last row's
    // overhang.
    QMargins margins = m_layout->contentsMargins();
    margins.setBottom(Theme::kScreenPadding - m_lastBottom);
    m_layout->setContentsMargins(margins);
}

QWidget* page(QWidget* parent, int width) {
    auto* widget = new QWidget(parent);
    widget->setFixedWidth(width);
    return widget;
}

QLabel* title(const QString& text, qreal pixelSize, QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    label->setFont(Theme::font(pixelSize, QFont::Bold));
    label->setWordWrap(true);
    return label;
}

QProgressBar* progressBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    // The track is the text colour faded to 0.09 and the chunk is the accent colour. A radius of 4
    // is half the 8-pixel height.
    bar->setStyleSheet(
        QStringLiteral("QProgressBar { border: none; border-radius: 4px; "
                       "background: %1; }"
                       "QProgressBar::chunk { border-radius: 4px; background: %2; }")
            .arg(Theme::faded(Theme::text(), 0.09).name(QColor::HexArgb), Theme::accent().name()));
    return bar;
}

void setBarValue(QProgressBar* bar, int value) {
    // An unchanged value returns early and skips the update.
    if (bar->value() == value) {
        return;
    }
    // A widget whose updates are off is not painted; turning them on asks for an ordinary update.
    bar->setUpdatesEnabled(false);
    bar->setValue(value);
    bar->setUpdatesEnabled(true);
}

void markDestructive(QPushButton* button) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, Theme::danger());
    button->setPalette(palette);
    QFont font = button->font();
    font.setWeight(QFont::DemiBold);
    button->setFont(font);
}

QMessageBox* confirmation(QWidget* parent, const QString& objectName, const QString& title,
                          const QString& message, const QString& destructive,
                          QPushButton** destructiveButton) {
    QMessageBox* box = makeAlert(parent, objectName, QMessageBox::Warning, title, message);
    *destructiveButton = box->addButton(actionText(destructive), QMessageBox::DestructiveRole);
    markDestructive(*destructiveButton);
    // Cancel is added after the destructive button.
    QPushButton* cancel = box->addButton(text("Cancel", "Button"), QMessageBox::RejectRole);
    // Return on a destructive question must not destroy anything.
    box->setDefaultButton(cancel);
    // Escape answers Cancel as well, so both keyboard ways out leave things as they are.
    box->setEscapeButton(cancel);
    return box;
}

QMessageBox* emptyTrashConfirmation(QWidget* parent, const QString& objectName,
                                    QPushButton** emptyButton) {
    // Uses confirmation() with the Trash texts.
    return confirmation(
        parent, objectName,
        text("Empty the Trash?", "Title of the confirmation before emptying the Trash"),
        text("Everything in the Trash is deleted for good, including files you put there "
             "yourself. This can't be undone.",
             "Message of the confirmation before emptying the Trash"),
        text("Empty Trash", "Destructive button of the Trash confirmation"), emptyButton);
}

} // namespace tarvik::views::sheet
