#include "views/look/Alert.h"

#include "views/look/Theme.h"

#include <QLabel>

namespace tarvik::views {

QMessageBox* makeAlert(QWidget* parent, const QString& objectName, QMessageBox::Icon icon,
                       const QString& title, const QString& message) {
    auto* alert = new QMessageBox(parent);
    alert->setObjectName(objectName);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(icon);
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowTitle(title);
    alert->setText(title);
    setAlertMessage(*alert, message);
    // The question stands out above its explanation.
    if (auto* question = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        question->setFont(Theme::font(14, QFont::Bold));
    }
    return alert;
}

void setAlertMessage(QMessageBox& alert, const QString& message) {
    alert.setInformativeText(message);
    // The message's label is made by the first call; QMessageBox reads text that looks like
    // markup as rich text unless told.
    for (auto* label : alert.findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
    }
}

} // namespace tarvik::views
