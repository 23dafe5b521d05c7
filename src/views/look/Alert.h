#pragma once
// The one look of every alert, whoever asks: its title in bold over the message, both shown as
// plain text (they may carry file names), beside a warning or question symbol. Shown over its
// window with SheetLayer::present; deleted when it closes.

#include <QMessageBox>

namespace tarvik::views {

QMessageBox* makeAlert(QWidget* parent, const QString& objectName, QMessageBox::Icon icon,
                       const QString& title, const QString& message);
// Replaces the message of an alert made by makeAlert; it stays plain text.
void setAlertMessage(QMessageBox& alert, const QString& message);

} // namespace tarvik::views
