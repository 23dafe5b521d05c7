#pragma once
// The main window "Tarvik"; the application shell puts the window root in it.

#include <QMainWindow>

namespace tarvik::views {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 960;
    static constexpr int kMinimumHeight = 620;
    static constexpr int kDefaultWidth = 1100;
    static constexpr int kDefaultHeight = 720;

    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace tarvik::views
