#pragma once
// One Tarvik per settings folder: the process that holds the folder's instance lock is the one
// that runs; a later start asks it over a local socket to show its window, and ends. Used by the
// application's start only: tests and the probe make as many models as they like.

#include "platform/InstanceLock.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace tarvik::app {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    struct Patience {
        // How long a relaunched start waits for the instance it replaces to quit, while that
        // one still runs.
        std::chrono::milliseconds forReplaced{30'000};
        // How long a later start keeps trying to reach the one that runs (which may be starting
        // or quitting, and lets go of the lock then) before it says that one didn't answer.
        std::chrono::milliseconds forAnswer{10'000};
    };

    enum class Start {
        // This process is the one that runs: it holds the lock (or no lock can be had) and
        // answers later starts. Also where no settings folder is known.
        first,
        // The one that runs showed its window: this process ends without a window.
        shownThere,
        // One runs, here or on another computer that shares the folder, but it didn't answer.
        noAnswer,
    };

    // folder: the settings folder. replaces: the process that started this one to take its
    // place (a relaunch); waited for only while it is still this process's parent, so that a
    // number given by anyone else, or reused, changes nothing.
    SingleInstance(std::string folder, std::optional<std::int64_t> replaces, Patience patience,
                   QObject* parent = nullptr);
    // With the patience of the application.
    SingleInstance(std::string folder, std::optional<std::int64_t> replaces);
    ~SingleInstance() override;

    // Call once, before anything reads or writes the settings: in the relaunch case the one
    // replaced may still be saving them. Blocks while it waits.
    Start claim();

    // From now on later starts find no one to answer them (the window is going away) and wait
    // for the lock instead.
    void stopAnswering();

    // The settings folder of this user ($XDG_CONFIG_HOME/Tarvik or ~/.config/Tarvik); empty when
    // neither is known.
    static std::string standardFolder();
    // The process a relaunched start replaces, from the program's arguments.
    static std::optional<std::int64_t> replacedProcess(const QStringList& arguments);

Q_SIGNALS:
    // A later start asked for the window. Only for a start of this user; what else it sent is
    // never acted on.
    void showRequested();

private:
    bool askToShow(std::chrono::steady_clock::time_point deadline) const;
    void listen();
    void onNewConnection();
    void onRequest(QLocalSocket& socket);

    std::string m_folder;
    std::string m_socketPath;
    std::optional<std::int64_t> m_replaces;
    Patience m_patience;
    platform::InstanceLock m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace tarvik::app
