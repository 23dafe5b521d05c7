/*
 * Sets the window's name and title, a minimum of 960×620, a starting size of 1100×720 and an empty
 * central widget named "content".
 */
#include "views/shell/MainWindow.h"

#include <QWidget>

namespace tarvik::views {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Tarvik"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kDefaultWidth, kDefaultHeight);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    setCentralWidget(content);
}

} // namespace tarvik::views
