#pragma once
// The main window "Tarvik".

#include <QMainWindow>

namespace tarvik::views {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 960;
    static constexpr int kMinimumHeight = 620;

    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace tarvik::views
