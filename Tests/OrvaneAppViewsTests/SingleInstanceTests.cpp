#include "OrvaneApp/Desktop/SingleInstance.hpp"
#include "Support/TemporaryFolder.hpp"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

// Runs the event loop until `done` holds; the socket work is local, so a few turns suffice,
// and the bound only keeps a fault from hanging the suite.
template <typename Done> bool spinUntil(Done done) {
    return QTest::qWaitFor(done, 10'000);
}

class SingleInstanceTest : public ::testing::Test {
protected:
    QString socketPath() const {
        return QString::fromStdString((folder.path() / "kestrin-app.socket").string());
    }
    testing::TemporaryFolder folder;
};

TEST_F(SingleInstanceTest, ASecondStartHandsItsRequestToTheFirst) {
    SingleInstance first(socketPath());
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::requestReceived);

    SingleInstance second(socketPath());
    EXPECT_FALSE(second.listen());

    const QList<QByteArray> request{"archive", "/home/ada/old", QByteArray("/x\xff", 3)};
    // The sender waits for the listener, which answers from this same event loop: send from
    // a helper thread so that both sides run.
    bool sent = false;
    std::thread sender([&] { sent = SingleInstance::send(socketPath(), request); });
    ASSERT_TRUE(spinUntil([&] { return received.count() == 1; }));
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(received.at(0).at(0).value<QList<QByteArray>>(), request);
    EXPECT_EQ(first.refusedConnections(), 0);
}

TEST_F(SingleInstanceTest, AnotherUsersConnectionIsRefusedUnread) {
    // The peer is this process's user; a listener that serves someone else must refuse it.
    SingleInstance first(socketPath(), ::geteuid() + 1);
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::requestReceived);
    std::thread sender([&] { SingleInstance::send(socketPath(), {"open", "/a.zrk"}); });
    ASSERT_TRUE(spinUntil([&] { return first.refusedConnections() == 1; }));
    sender.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(received.count(), 0);
}

TEST_F(SingleInstanceTest, ALeftOverSocketIsReplacedAndNobodyAnswersWithoutAListener) {
    EXPECT_FALSE(SingleInstance::send(socketPath(), {}));
    {
        // A listener whose process died leaves its socket file behind, bound by nobody.
        const int stale = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(stale, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = socketPath().toLocal8Bit();
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(stale);
    }
    EXPECT_FALSE(SingleInstance::send(socketPath(), {}));
    SingleInstance first(socketPath());
    EXPECT_TRUE(first.listen());
}

TEST_F(SingleInstanceTest, ACountLargerThanTheBytesReceivedIsRefused) {
    SingleInstance first(socketPath());
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::requestReceived);
    // A peer of this user that claims 2^32 - 1 entries in 4 bytes, then one that sends a
    // true request: the first is dropped without reserving anything, the second is heard.
    std::thread sender([&] {
        const int lying = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = socketPath().toLocal8Bit();
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        if (::connect(lying, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const unsigned char count[] = {0xff, 0xff, 0xff, 0xff};
            (void)::write(lying, count, sizeof count);
        }
        ::close(lying);
        SingleInstance::send(socketPath(), {"open", "/a.zrk"});
    });
    ASSERT_TRUE(spinUntil([&] { return received.count() >= 1; }));
    sender.join();
    QCoreApplication::processEvents();
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).value<QList<QByteArray>>(),
              (QList<QByteArray>{"open", "/a.zrk"}));
}

// A listener of another user, bound where the sender looks: the sender says nothing to it.
// Needs root, to start that listener as another user.
TEST_F(SingleInstanceTest, ASenderSaysNothingToAnotherUsersListener) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "starting a listener as another user needs root";
    }
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // A folder the other user can reach, as the shared temporary folder is.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    const auto shared = folder.path() / "shared";
    std::filesystem::create_directory(shared);
    std::filesystem::permissions(shared, std::filesystem::perms::all);
    const std::string path = (shared / "kestrin-app.socket").string();

    int ready[2];
    int heard[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(heard), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other user: bind, listen, and report how many bytes the first peer sent.
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) {
            ::_exit(3);
        }
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 4) != 0) {
            ::_exit(4);
        }
        (void)::write(ready[1], "r", 1);
        const int peer = ::accept(listener, nullptr, nullptr);
        char buffer[4096];
        long total = 0;
        for (ssize_t got = 0; (got = ::read(peer, buffer, sizeof buffer)) > 0;) {
            total += got;
        }
        (void)::write(heard[1], &total, sizeof total);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(heard[1]);
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    EXPECT_FALSE(SingleInstance::send(QString::fromStdString(path),
                                      {"archive", "/home/ada/tax-return.pdf"}));
    // The listener answers once the connection is gone; bounded, so a fault cannot hang.
    pollfd answer{heard[0], POLLIN, 0};
    if (::poll(&answer, 1, 10'000) != 1) {
        ::kill(child, SIGKILL);
    }
    long total = -1;
    EXPECT_EQ(::read(heard[0], &total, sizeof total), static_cast<ssize_t>(sizeof total));
    EXPECT_EQ(total, 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    ::close(ready[0]);
    ::close(heard[0]);
}

} // namespace
} // namespace orvane
