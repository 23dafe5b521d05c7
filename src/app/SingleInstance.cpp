#include "app/SingleInstance.h"

#include "model/AppLanguage.h"
#include "platform/DefaultsFile.h"
#include "platform/Home.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <climits>
#include <thread>
#include <utility>

namespace tarvik::app {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "tarvik.instance", QtWarningMsg)

using Clock = std::chrono::steady_clock;

// What a later start sends, and what the one that runs answers once its window shows.
constexpr QByteArrayView kShowRequest("show\n");
constexpr QByteArrayView kShownAnswer("shown\n");
// Between two looks at the lock.
constexpr auto kPause = std::chrono::milliseconds(25);
// A start that connects has this long to send its request; more than kMostAsking starts asking
// at once are turned away.
constexpr int kRequestTimeMs = 5000;
constexpr qsizetype kMostAsking = 8;

int millisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left, 0, INT_MAX));
}

void dropConnection(QLocalSocket& socket) {
    socket.abort();
    socket.deleteLater();
}

} // namespace

SingleInstance::SingleInstance(std::string folder, std::optional<std::int64_t> replaces,
                               Patience patience, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)),
      m_socketPath(m_folder.empty() ? std::string() : platform::InstanceLock::socketPath(m_folder)),
      m_replaces(replaces), m_patience(patience) {}

SingleInstance::SingleInstance(std::string folder, std::optional<std::int64_t> replaces)
    : SingleInstance(std::move(folder), replaces, Patience{}) {}

// The socket file goes while the lock is still held, so that it never removes another holder's.
SingleInstance::~SingleInstance() {
    stopAnswering();
}

SingleInstance::Start SingleInstance::claim() {
    if (m_folder.empty()) {
        return Start::first;
    }
    const auto started = Clock::now();
    bool isWaitingForReplaced = m_replaces && *m_replaces == platform::ProcessInfo::parentProcess();
    if (isWaitingForReplaced) {
        qCInfo(lcInstance) << "waiting for process" << *m_replaces << "to quit";
    }
    std::optional<Clock::time_point> answerDeadline;
    for (;;) {
        m_lock = platform::InstanceLock::tryTake(m_folder);
        if (m_lock.isHeld()) {
            listen();
            return Start::first;
        }
        const auto now = Clock::now();
        if (isWaitingForReplaced) {
            isWaitingForReplaced = now < started + m_patience.forReplaced &&
                                   *m_replaces == platform::ProcessInfo::parentProcess();
            if (isWaitingForReplaced) {
                std::this_thread::sleep_for(kPause);
                continue;
            }
        }
        if (m_lock.state() == platform::InstanceLock::State::unavailable) {
            // Nothing then says which one runs: one that answers shows its window, else this one
            // runs, without the guarantee. Refusing would keep Tarvik from starting at all.
            if (askToShow(now + m_patience.forAnswer)) {
                return Start::shownThere;
            }
            qCInfo(lcInstance) << "no instance lock can be had in" << m_folder.c_str();
            listen();
            return Start::first;
        }
        // Also the one replaced when it didn't quit (its user kept it working): its window shows.
        if (!answerDeadline) {
            answerDeadline = now + m_patience.forAnswer;
        }
        if (askToShow(*answerDeadline)) {
            return Start::shownThere;
        }
        if (Clock::now() >= *answerDeadline) {
            return Start::noAnswer;
        }
        std::this_thread::sleep_for(kPause);
    }
}

// False when nothing answers there: none listens (it is starting, quitting, or runs on another
// computer), one turned this start away, or the deadline passed first.
bool SingleInstance::askToShow(Clock::time_point deadline) const {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(m_socketPath));
    if (!socket.waitForConnected(millisecondsUntil(deadline)) ||
        !platform::isPeerThisUser(static_cast<int>(socket.socketDescriptor()))) {
        return false;
    }
    socket.write(kShowRequest.data(), kShowRequest.size());
    socket.flush();
    QByteArray answer;
    while (answer.size() < kShownAnswer.size() &&
           socket.waitForReadyRead(millisecondsUntil(deadline))) {
        answer += socket.read(kShownAnswer.size() - answer.size());
    }
    return answer == kShownAnswer;
}

void SingleInstance::stopAnswering() {
    if (m_server) {
        m_server->close(); // removes the socket file
        delete m_server;
        m_server = nullptr;
    }
}

void SingleInstance::listen() {
    // A socket left by a killed holder is in the way. Without the lock nothing is removed: the
    // one that made it may still answer there.
    if (m_lock.isHeld() && !m_lock.removeLeftSocket(m_socketPath)) {
        qCInfo(lcInstance) << "something other than a socket is at" << m_socketPath.c_str();
    }
    auto* server = new QLocalServer(this);
    const QString path = QString::fromStdString(m_socketPath);
    if (!server->listen(path)) {
        qCInfo(lcInstance) << "can't answer other starts at" << path << server->errorString();
        delete server;
        return;
    }
    // Only this user may connect: the socket may lie in the settings folder, whatever its mode.
    // Each peer is checked as well.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    m_server = server;
    qCInfo(lcInstance) << "answering other starts at" << path;
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // The server owns its sockets until they are deleted.
        const qsizetype asking =
            m_server->findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly).size();
        if (asking > kMostAsking ||
            !platform::isPeerThisUser(static_cast<int>(socket->socketDescriptor()))) {
            dropConnection(*socket);
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onRequest(*socket); });
        QTimer::singleShot(kRequestTimeMs, socket, [socket] { dropConnection(*socket); });
        if (socket->bytesAvailable() > 0) {
            onRequest(*socket);
        }
    }
}

void SingleInstance::onRequest(QLocalSocket& socket) {
    if (socket.bytesAvailable() < kShowRequest.size()) {
        return; // the rest is on its way
    }
    const QByteArray request = socket.read(kShowRequest.size());
    if (request != kShowRequest || socket.bytesAvailable() > 0) {
        dropConnection(socket);
        return;
    }
    qCInfo(lcInstance) << "showing the window at another start's request";
    Q_EMIT showRequested();
    socket.write(kShownAnswer.data(), kShownAnswer.size());
    socket.disconnectFromServer(); // once the answer is written
}

std::string SingleInstance::standardFolder() {
    const std::string path =
        platform::JsonFileUserDefaults::standardPath(platform::homeDirectory());
    return path.empty() ? std::string() : platform::DefaultsFile::folderOf(path);
}

std::optional<std::int64_t> SingleInstance::replacedProcess(const QStringList& arguments) {
    const QString prefix =
        QString::fromUtf8(model::AppLanguage::kReplacesArgument.data(),
                          static_cast<qsizetype>(model::AppLanguage::kReplacesArgument.size()));
    for (const QString& argument : arguments) {
        if (!argument.startsWith(prefix)) {
            continue;
        }
        const QByteArray digits = argument.mid(prefix.size()).toLatin1();
        std::int64_t number = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error == std::errc() && end == digits.data() + digits.size() && number > 0) {
            return number;
        }
    }
    return std::nullopt;
}

} // namespace tarvik::app
