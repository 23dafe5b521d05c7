#pragma once
// The bar across the bottom of the detail pane: how much is ticked (size and number), whether a
// scan runs, and "Clean…" (also Ctrl+Return, or Ctrl with the keypad's Enter, on every screen).

#include <QWidget>

class QKeyEvent;
class QLabel;
class QPushButton;

namespace tarvik::app {
class AppModel;
}

namespace tarvik::views {

class RollingLabel;
class Spinner;

class SelectionBar : public QWidget {
    Q_OBJECT
public:
    explicit SelectionBar(app::AppModel& model, QWidget* parent = nullptr);

    // Clean… is enabled: something is ticked, no scan or rescan runs, and no cleanup or move
    // sheet is open.
    bool canClean() const;

    // Ctrl+Return, or Ctrl with the keypad's Enter.
    static bool isCleanKey(const QKeyEvent& event);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void clean();

    app::AppModel& m_model;
    RollingLabel* m_size;
    QLabel* m_count;
    Spinner* m_spinner;
    QLabel* m_scanning;
    QPushButton* m_clean;
};

} // namespace tarvik::views
