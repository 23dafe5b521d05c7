// One Tarvik per settings folder within one process: each later start claims on a thread of its
// own while the test's main thread answers for the one that runs.

#include "app/SingleInstance.h"

#include "AppTestKit.h"

#include "support/FixtureTree.h"
#include "support/HangGuard.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarvik::app {
namespace {

using namespace std::chrono_literals;
using Start = SingleInstance::Start;
using Patience = SingleInstance::Patience;

// Starts work on a thread of its own (a QThread, so that a server made there has events) and
// gives its result once it has ended; this thread handles events meanwhile.
template <typename Result> class OnAnotherThread {
public:
    explicit OnAnotherThread(std::function<Result()> work)
        : m_thread(QThread::create([this, work = std::move(work)] { m_result = work(); })) {
        m_thread->start();
    }
    ~OnAnotherThread() { m_thread->wait(); }

    Result result() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_thread->isFinished(); }, testing::kHangGuardMs));
        m_thread->wait();
        return m_result;
    }

private:
    Result m_result{};
    std::unique_ptr<QThread> m_thread;
};

struct SingleInstanceTest : ::testing::Test {
    testing::FixtureTree tree;
    std::string folder = tree.path("config/Tarvik");
    std::string socketPath;

    void SetUp() override {
        testing::ensureApplication();
        const std::string runtime = tree.folder("run");
        tree.setMode("run", 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        socketPath = platform::InstanceLock::socketPath(folder);
    }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    // What a later start of this folder decides.
    // As patient as the test is long, unless a test gives its own patience: a busy machine may
    // take its time to answer.
    Start claimElsewhere(std::optional<std::int64_t> replaces = {},
                         Patience patience = {.forReplaced = testing::kHangGuard,
                                              .forAnswer = testing::kHangGuard}) {
        return OnAnotherThread<Start>([this, replaces, patience] {
                   SingleInstance other(folder, replaces, patience);
                   return other.claim();
               })
            .result();
    }

    // What the one that runs answers to bytes of a start that isn't one of ours, until it ends
    // the connection.
    std::string answerTo(const QByteArray& bytes) {
        return OnAnotherThread<std::string>([this, bytes] {
                   QLocalSocket socket;
                   socket.connectToServer(QString::fromStdString(socketPath));
                   if (!socket.waitForConnected(testing::kHangGuardMs)) {
                       return std::string("not connected");
                   }
                   socket.write(bytes);
                   socket.flush();
                   QByteArray answer;
                   while (socket.waitForReadyRead(testing::kHangGuardMs)) {
                       answer += socket.readAll();
                   }
                   return answer.toStdString();
               })
            .result();
    }
};

// Counts the requests to show the window of instance.
struct Shows {
    explicit Shows(SingleInstance& instance) {
        QObject::connect(&instance, &SingleInstance::showRequested, &instance, [this] { ++count; });
    }
    int count = 0;
};

TEST_F(SingleInstanceTest, ALaterStartShowsTheRunningWindowAndHoldsNothing) {
    SingleInstance running(folder, {});
    ASSERT_EQ(running.claim(), Start::first);
    Shows shows(running);

    EXPECT_EQ(claimElsewhere(), Start::shownThere);
    EXPECT_EQ(shows.count, 1);
    EXPECT_EQ(claimElsewhere(), Start::shownThere);
    EXPECT_EQ(shows.count, 2);
    EXPECT_EQ(platform::InstanceLock::tryTake(folder).state(), platform::InstanceLock::State::busy);
}

TEST_F(SingleInstanceTest, OnlyTheRequestToShowIsActedOn) {
    SingleInstance running(folder, {});
    ASSERT_EQ(running.claim(), Start::first);
    Shows shows(running);

    // Anything else ends the connection unanswered; a request never finished is let go of.
    for (const char* bytes : {"quit\n", "show\nshow\n", "showing\n", "SHOW\n", "show"}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(answerTo(QByteArray(bytes)), "");
    }
    EXPECT_EQ(shows.count, 0);
    EXPECT_EQ(answerTo("show\n"), "shown\n");
    EXPECT_EQ(shows.count, 1);
}

TEST_F(SingleInstanceTest, OneThatHoldsTheLockButDoesntAnswerIsToldOf) {
    const auto holder = platform::InstanceLock::tryTake(folder);
    ASSERT_TRUE(holder.isHeld());
    const Patience patience{.forReplaced = 0ms, .forAnswer = 300ms};
    // No one at the socket: a Tarvik on another computer that shares the folder.
    EXPECT_EQ(claimElsewhere({}, patience), Start::noAnswer);

    // One that takes the connection and never answers: hung.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(QString::fromStdString(socketPath)));
    EXPECT_EQ(claimElsewhere({}, patience), Start::noAnswer);
    silent.close();

    // One that answers something else.
    QLocalServer other;
    ASSERT_TRUE(other.listen(QString::fromStdString(socketPath)));
    QObject::connect(&other, &QLocalServer::newConnection, &other, [&] {
        while (QLocalSocket* socket = other.nextPendingConnection()) {
            socket->write("busy\n");
        }
    });
    EXPECT_EQ(claimElsewhere({}, patience), Start::noAnswer);
}

TEST_F(SingleInstanceTest, AStartWaitsForTheLockOfOneThatIsQuitting) {
    auto holder = std::make_unique<platform::InstanceLock>(platform::InstanceLock::tryTake(folder));
    ASSERT_TRUE(holder->isHeld());
    // The one quitting turns every start away, as it does once it has stopped answering.
    QLocalServer quitting;
    ASSERT_TRUE(quitting.listen(QString::fromStdString(socketPath)));
    int turnedAway = 0;
    QObject::connect(&quitting, &QLocalServer::newConnection, &quitting, [&] {
        while (QLocalSocket* socket = quitting.nextPendingConnection()) {
            ++turnedAway;
            socket->abort();
        }
    });

    OnAnotherThread<std::pair<Start, bool>> claiming([this] {
        SingleInstance later(folder, {}, Patience{.forAnswer = testing::kHangGuard});
        const Start start = later.claim();
        // Then it holds the lock the one that quit held.
        return std::pair(start, platform::InstanceLock::tryTake(folder).state() ==
                                    platform::InstanceLock::State::busy);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return turnedAway >= 2; }, testing::kHangGuardMs));
    holder.reset();
    const auto [start, isHeld] = claiming.result();
    EXPECT_EQ(start, Start::first);
    EXPECT_TRUE(isHeld);
}

TEST_F(SingleInstanceTest, ARelaunchedStartWaitsForItsParentThenAsksIt) {
    SingleInstance running(folder, {});
    ASSERT_EQ(running.claim(), Start::first);
    Shows shows(running);

    // Its parent quit meanwhile here: the one found running shows its window instead.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(claimElsewhere(::getppid(),
                             Patience{.forReplaced = 300ms, .forAnswer = testing::kHangGuard}),
              Start::shownThere);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    EXPECT_EQ(shows.count, 1);

    // A number that isn't this process's parent (given by hand, or reused) isn't waited for.
    EXPECT_EQ(claimElsewhere(::getpid(), Patience{.forReplaced = testing::kHangGuard,
                                                  .forAnswer = testing::kHangGuard}),
              Start::shownThere);
    EXPECT_EQ(shows.count, 2);
}

TEST_F(SingleInstanceTest, TheSocketOfAKilledOneIsReplacedButNothingElse) {
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd); // nothing listens there
        SingleInstance running(folder, {});
        ASSERT_EQ(running.claim(), Start::first);
        EXPECT_EQ(claimElsewhere(), Start::shownThere);
    }
    EXPECT_NE(::access(socketPath.c_str(), F_OK), 0); // gone with the one that made it

    const std::string file =
        tree.fileWithContent("run/" + socketPath.substr(socketPath.rfind('/') + 1), "mine");
    SingleInstance running(folder, {});
    EXPECT_EQ(running.claim(), Start::first); // runs, but can't answer
    EXPECT_EQ(claimElsewhere({}, Patience{.forAnswer = 300ms}), Start::noAnswer);
    EXPECT_EQ(testing::contentOf(file), "mine");
}

TEST_F(SingleInstanceTest, WithoutALockTheFirstStillRunsAndAnswers) {
    tree.folder("config/Tarvik/instance.lock");
    SingleInstance running(folder, {});
    ASSERT_EQ(running.claim(), Start::first);
    Shows shows(running);
    EXPECT_EQ(claimElsewhere(), Start::shownThere);
    EXPECT_EQ(shows.count, 1);
    // A relaunch waits for the one it replaces here too, before it asks.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(claimElsewhere(::getppid(),
                             Patience{.forReplaced = 300ms, .forAnswer = testing::kHangGuard}),
              Start::shownThere);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    EXPECT_EQ(shows.count, 2);
    running.stopAnswering();
    EXPECT_EQ(claimElsewhere({}, Patience{.forAnswer = 300ms}), Start::first);

    // Nowhere to keep settings: nothing to share, every start runs.
    EXPECT_EQ(SingleInstance("", {}).claim(), Start::first);
    EXPECT_EQ(SingleInstance("", {}).claim(), Start::first);
}

TEST(SingleInstanceArguments, TheReplacedProcessIsAPositiveNumber) {
    const auto replaced = [](std::initializer_list<const char*> arguments) {
        QStringList list{QStringLiteral("/usr/bin/tarvik")};
        for (const char* argument : arguments) {
            list.append(QString::fromUtf8(argument));
        }
        return SingleInstance::replacedProcess(list);
    };
    EXPECT_EQ(replaced({"--replaces=4242"}), 4242);
    EXPECT_EQ(replaced({"-style", "fusion", "--replaces=7"}), 7);
    EXPECT_EQ(replaced({}), std::nullopt);
    for (const char* wrong : {"--replaces=", "--replaces=12x", "--replaces=-5", "--replaces=0",
                              "--replaces= 3", "--replaces=99999999999999999999", "--replace=3"}) {
        EXPECT_EQ(replaced({wrong}), std::nullopt) << wrong;
    }
}

} // namespace
} // namespace tarvik::app
