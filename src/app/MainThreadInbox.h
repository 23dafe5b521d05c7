#pragma once
// Hands operations from worker threads to the main thread, where each runs and is let go with
// everything it holds. A lambda posted with QMetaObject::invokeMethod is let go by whichever
// thread drops it last, and the posting thread holds it until its call returns, by which time
// the main thread may have run it: a session it held could then end on the worker. The
// operations wait here under a lock of ours, which also shows ThreadSanitizer (blind to the
// locks inside a Qt built without it) that each one was made before it runs.

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

namespace tarvik::app {

class MainThreadInbox final : public QObject {
    Q_OBJECT

public:
    explicit MainThreadInbox(QObject* parent = nullptr) : QObject(parent) {}
    MainThreadInbox(const MainThreadInbox&) = delete;
    MainThreadInbox& operator=(const MainThreadInbox&) = delete;

    // Any thread; the caller keeps nothing of operation. It runs on the inbox's thread, in the
    // order posted, or is dropped there unrun if the inbox goes first.
    void post(std::function<void()> operation);

private:
    Q_INVOKABLE void runNext();

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_operations;
};

} // namespace tarvik::app
