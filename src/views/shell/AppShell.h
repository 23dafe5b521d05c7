#pragma once
// The application's windows and menu commands over the one AppModel: the main window "main",
// the Settings window, and the quit guard that every way of quitting goes through (the Quit
// command, closing the main window, SIGTERM).
//
// Linux has no application menu: its two commands ("Check for Updates…", "Support the
// Developer…") open the main window's first menu, "Tarvik", which also holds Settings and Quit.

#include "app/AppModel.h"
#include "views/shell/MainWindow.h"

#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QSocketNotifier;

namespace tarvik::views {

class RootView;

class AppShell : public QObject {
    Q_OBJECT

public:
    // Answers the alert "Quit while Tarvik is working?": true for "Stop and Quit". While it waits
    // for the user, a SIGTERM answers "Stop and Quit" and the work's end answers that quitting
    // needs no stop: the shell then closes the QMessageBox named kQuitAlertName under parent,
    // and the answer the ask returns after that counts for nothing.
    using AskToStop = std::function<bool(QWidget* parent)>;
    static constexpr const char* kQuitAlertName = "quitAlert";

    // model must outlive the shell. quit ends the event loop, whatever windows are open
    // (QCoreApplication::exit by default); the model's destructor then stops what still runs.
    explicit AppShell(app::AppModel& model, AskToStop ask = {}, std::function<void()> quit = {},
                      QObject* parent = nullptr);
    ~AppShell() override;

    MainWindow& mainWindow() { return *m_main; }
    QWidget& settingsWindow() { return *m_settings; }
    RootView& root() { return *m_root; }

    // The quit guard: quits at once when nothing is being changed; refuses while an update
    // installs; otherwise asks, and on "Stop and Quit" stops the work and quits once it ended.
    // Asked again while the question is open, it leaves the question to the user.
    void requestQuit();

    // Routes SIGTERM into requestQuit through a self-pipe (one shell per process) until the
    // shell goes; then SIGTERM's default disposition is back. A SIGTERM while the quit question
    // is open answers it "Stop and Quit".
    void handleTerminationSignal();

    // The alert as the application shows it.
    static bool askWithAlert(QWidget* parent);

    // Brings the main window back for another start of the application: out of minimized (a
    // maximized or full-screen window stays so), raised and activated, with a dialog that waits
    // over it on top. Needs no window manager.
    void bringToFront();

    // Tells the user that another Tarvik on the same settings holds them but didn't answer, and
    // waits until the alert is closed.
    static void tellAlreadyRunning();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    // Moves window (not shown) so that it opens over the middle of the main window.
    void centreOnMainWindow(QWidget& window) const;
    void updateEnabled();
    void quitNow();
    // The shell's own answer to the open quit question: it closes the alert.
    enum class Answer { none, stopAndQuit, quit };
    void answerQuestion(Answer answer);
    void onTermination();
    void onWorkChanged();

    app::AppModel& m_model;
    AskToStop m_ask;
    std::function<void()> m_quit;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<QWidget> m_settings;
    RootView* m_root = nullptr;
    QAction* m_scan = nullptr;
    QAction* m_stopScan = nullptr;
    QAction* m_toggleSidebar = nullptr;
    bool m_stopping = false;
    bool m_quitting = false;
    bool m_asking = false;
    Answer m_answer = Answer::none; // given by the shell while asking
    QSocketNotifier* m_signalNotifier = nullptr;
};

} // namespace tarvik::views
