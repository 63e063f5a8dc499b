/*
 * Checks the notifier against a fake notification server on a private bus, and against having no
 * server or no bus. Posts return before the bus has answered, so each test hands in callbacks from
 * Outcomes and runs the event loop until the expected number has come back; only then does it look
 * at what the server holds. One further test runs the real install script to check that the icon
 * and desktop entry named in notifications exist once it has run.
 */
#include "OrvaneApp/Desktop/DBusNotifier.hpp"
#include "OrvaneDesktopTests/FakeNotificationServer.hpp"
#include "Support/TemporaryFolder.hpp"
#include "Support/TestBus.hpp"

#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace orvane {
namespace {

using testing::FakeNotificationServer;
using Shown = FakeNotificationServer::Shown;

// Every notification names the application's icon and desktop entry.
const QString icon = QString::fromLatin1(DBusNotifier::icon);
const QString entry = QString::fromLatin1(DBusNotifier::desktopEntry);

// The outcomes reported so far, in order.
class Outcomes {
public:
    // The callback keeps a pointer to this object, so the object has to stay in place until every
    // post made with it has been answered.
    Notifier::Done collect() {
        return [this](NotificationDelivery delivery) { reported.push_back(delivery); };
    }
    // Runs the event loop until `count` outcomes are in (the bus answers asynchronously).
    bool waitFor(std::size_t count) {
        // Gives up after 20 seconds with false. More outcomes than asked for also end the wait, so
        // the tests compare the whole list afterwards.
        return QTest::qWaitFor([&] { return reported.size() >= count; }, 20'000);
    }
    std::vector<NotificationDelivery> reported;
};

class DBusNotifierTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.listening()) << "dbus-daemon did not start"; }
    void TearDown() override { QDBusConnection::disconnectFromBus("notifier-client"); }

    // The connection is kept by Qt under its name, so later calls in a test get the same one until
    // TearDown drops it.
    QDBusConnection client() {
        return QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "notifier-client");
    }

    // The bus is built from this folder's path, so the folder has to be declared first and
    // destroyed last.
    testing::TemporaryFolder busFolder;
    testing::TestBus bus{busFolder.path()};
};

TEST_F(DBusNotifierTest, LaterCallsWithAnIdentifierReplaceTheEarlierOne) {
    // The server lives on the test's own thread and answers only while the event loop runs, that
    // is, inside waitFor().
    FakeNotificationServer server(QString::fromStdString(bus.address()));
    ASSERT_TRUE(server.registered());
    DBusNotifier notifier(client(), "Kestrin");
    Outcomes outcomes;

    // Posted back to back: the second of "a" waits for the number the first one brings.
    notifier.post({"a", "Memory pressure", "First"}, outcomes.collect());
    notifier.post({"b", "Disk almost full", "Other"}, outcomes.collect());
    notifier.post({"a", "Memory pressure", "Second"}, outcomes.collect());
    ASSERT_TRUE(outcomes.waitFor(3));
    EXPECT_EQ(outcomes.reported,
              std::vector<NotificationDelivery>(3, NotificationDelivery::delivered));
    // "First" gets number 1 and "Other" number 2; "Second" is then sent with 1 as the number to
    // replace and takes over that entry, which leaves two notifications for three posts.
    EXPECT_EQ(server.shown(), (std::map<uint, Shown>{
                                  {1, {"Kestrin", "Memory pressure", "Second", icon, entry}},
                                  {2, {"Kestrin", "Disk almost full", "Other", icon, entry}},
                              }));

    // Closed by the user, the next one of "a" comes up under the server's new number, and the
    // one after that replaces it again.
    server.close(1);
    // The notifier still asks to replace 1 here, but the server no longer shows it and hands out
    // 3.
    notifier.post({"a", "Memory pressure", "Third"}, outcomes.collect());
    ASSERT_TRUE(outcomes.waitFor(4));
    notifier.post({"a", "Memory pressure", "Fourth"}, outcomes.collect());
    ASSERT_TRUE(outcomes.waitFor(5));
    // One number for each post, in the order of arrival: First and Other with 0, Second and Third
    // with 1, Fourth with 3. The second 0 is Other's, as Second is held back until number 1 is
    // known.
    EXPECT_EQ(server.replaceRequests(), (std::vector<uint>{0, 0, 1, 1, 3}));
    EXPECT_EQ(server.shown(), (std::map<uint, Shown>{
                                  {2, {"Kestrin", "Disk almost full", "Other", icon, entry}},
                                  {3, {"Kestrin", "Memory pressure", "Fourth", icon, entry}},
                              }));
}

// The icon each notification names is the one the application's installation puts in the
// icon theme, and the one its desktop entry names: the notification server finds it there.
TEST(DBusNotifierIcon, IsTheIconTheApplicationInstalls) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    QProcess install;
    // The rest of the environment is kept so that bash and the tools the script calls are still
    // found.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    install.setProcessEnvironment(environment);
    install.start(QStringLiteral("bash"),
                  {QStringLiteral(KESTRIN_SCRIPTS_DIR "/install-desktop-entry"),
                   QStringLiteral("/bin/true")});
    ASSERT_TRUE(install.waitForFinished(60'000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    EXPECT_TRUE(
        QFileInfo(data.path() + QStringLiteral("/icons/hicolor/scalable/apps/") + icon + ".svg")
            .isFile());
    QFile desktopEntry(data.path() + QStringLiteral("/applications/") + entry +
                       QStringLiteral(".desktop"));
    ASSERT_TRUE(desktopEntry.open(QIODevice::ReadOnly));
    // Whole lines are compared, so a longer icon name that merely begins with this one does not
    // pass.
    EXPECT_TRUE(QString::fromUtf8(desktopEntry.readAll())
                    .split(QLatin1Char('\n'))
                    .contains(QStringLiteral("Icon=") + icon));
}

TEST_F(DBusNotifierTest, NoServerMeansNotDelivered) {
    struct Case {
        const char* name;
        bool connected;
    };
    for (const Case c :
         {Case{"bus without a notification server", true}, Case{"no bus at all", false}}) {
        // Optional, so that the notifier can be built in either way and destroyed before its
        // connection is dropped below.
        std::optional<DBusNotifier> notifier;
        if (c.connected) {
            notifier.emplace(client(), "Kestrin");
        } else {
            // Nothing listens at this path, so the notifier gets a connection that was never
            // established.
            notifier.emplace(QDBusConnection::connectToBus(QString("unix:path=/nonexistent"),
                                                           "notifier-nowhere"),
                             "Kestrin");
        }
        Outcomes outcomes;
        notifier->post({"a", "Title", "Body"}, outcomes.collect());
        // The same identifier again: a post waiting for the first one's number must still be
        // answered when that number never comes.
        notifier->post({"a", "Title", "Again"}, outcomes.collect());
        ASSERT_TRUE(outcomes.waitFor(2)) << c.name;
        EXPECT_EQ(outcomes.reported,
                  std::vector<NotificationDelivery>(2, NotificationDelivery::notDelivered))
            << c.name;
        // The notifier goes before the outcomes its callbacks point to and before the connection
        // it holds is closed by name.
        notifier.reset();
        QDBusConnection::disconnectFromBus("notifier-nowhere");
    }
}

} // namespace
} // namespace orvane
