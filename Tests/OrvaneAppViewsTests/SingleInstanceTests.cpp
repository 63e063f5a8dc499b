#include "OrvaneApp/Desktop/SingleInstance.hpp"
#include "Support/TemporaryFolder.hpp"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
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

} // namespace
} // namespace orvane
