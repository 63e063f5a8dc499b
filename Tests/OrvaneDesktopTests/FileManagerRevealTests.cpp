#include "OrvaneApp/Desktop/FileManagerReveal.hpp"
#include "OrvaneDesktopTests/FakeFileManager.hpp"
#include "Support/TemporaryFolder.hpp"
#include "Support/TestBus.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace orvane {
namespace {

using testing::FakeFileManager;

// Stands in for the desktop's application for folders (the real one is tested with the
// platform layer), so that a fallback opens nothing for real.
struct OpenedFolders {
    FileManagerReveal::FolderOpener opener() {
        return [this](const std::string& folder) {
            if (!canOpen) {
                return false;
            }
            opened.push_back(folder);
            return true;
        };
    }

    std::vector<std::string> opened;
    bool canOpen = true;
};

class FileManagerRevealTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.listening()) << "dbus-daemon did not start"; }
    void TearDown() override { QDBusConnection::disconnectFromBus("reveal-client"); }

    QDBusConnection client() {
        return QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "reveal-client");
    }

    testing::TemporaryFolder busFolder;
    testing::TestBus bus{busFolder.path()};
    OpenedFolders folders;
};

// The file manager is asked to select the item by its URL, every byte that a URL may not carry
// percent-encoded. Once it has left the bus, the folder holding the next item opens instead.
TEST_F(FileManagerRevealTest, TheFileManagerShowsTheItemByItsEncodedURL) {
    struct Case {
        const char* path;
        const char* url;
    };
    const Case cases[] = {
        {"/home/ana/Fotos del viaje/café ñandú.jpg",
         "file:///home/ana/Fotos%20del%20viaje/caf%C3%A9%20%C3%B1and%C3%BA.jpg"},
        {"/home/ana/Notes #2/50% done?.txt", "file:///home/ana/Notes%20%232/50%25%20done%3F.txt"},
        {"/home/ana/日本語", "file:///home/ana/%E6%97%A5%E6%9C%AC%E8%AA%9E"},
    };
    FakeFileManager manager(QString::fromStdString(bus.address()));
    ASSERT_TRUE(manager.registered());
    const FileManagerReveal reveal(client(), {}, folders.opener());
    std::vector<QStringList> expected;
    for (const Case& c : cases) {
        reveal.reveal(c.path);
        expected.push_back({QString::fromUtf8(c.url)});
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.shown().size() == expected.size(); }, 20'000));
    EXPECT_EQ(manager.shown(), expected);

    // The bus answers one connection in order, so the folder that opens is the last item's
    // alone: none of the answers before it was an error.
    manager.leave();
    reveal.reveal("/home/ana/Ausgaben 2026/März.ods");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !folders.opened.empty(); }, 20'000));
    EXPECT_EQ(folders.opened, std::vector<std::string>{"/home/ana/Ausgaben 2026"});
    EXPECT_EQ(manager.shown().size(), expected.size());
}

// Without a file manager on the bus, or without a bus, the folder holding the item opens in
// the application for folders.
TEST_F(FileManagerRevealTest, WithoutAFileManagerTheFolderOpens) {
    struct Case {
        const char* name;
        bool connected;
    };
    for (const Case c : {Case{"bus without a file manager", true}, Case{"no bus at all", false}}) {
        folders.opened.clear();
        const FileManagerReveal reveal(
            c.connected ? client()
                        : QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"),
                                                        QStringLiteral("reveal-nowhere")),
            {}, folders.opener());
        reveal.reveal("/home/ana/Fotos del viaje/café.jpg");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !folders.opened.empty(); }, 20'000)) << c.name;
        EXPECT_EQ(folders.opened, std::vector<std::string>{"/home/ana/Fotos del viaje"}) << c.name;
        QDBusConnection::disconnectFromBus(QStringLiteral("reveal-nowhere"));
    }
}

// With neither a file manager nor an application for folders, whoever asked is told, once per
// item; with such an application nothing is said.
TEST_F(FileManagerRevealTest, WhenNothingCanShowTheItemItSaysSo) {
    std::vector<std::string> told;
    const FileManagerReveal reveal(
        client(), [&told](const std::string& sentence) { told.push_back(sentence); },
        folders.opener());
    reveal.reveal("/home/ana/Fotos del viaje/café.jpg");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !folders.opened.empty(); }, 20'000));
    EXPECT_TRUE(told.empty()) << "the folder opened";

    folders.canOpen = false;
    reveal.reveal("/home/ana/report.pdf");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 20'000));
    EXPECT_EQ(told, std::vector<std::string>{
                        "\u201creport.pdf\u201d could not be shown: no file manager is set up."});
}

// A file manager that never answers, and a connection that closes before it could: the wait
// for the answer is given up with the connection, and nothing of it is left behind.
TEST_F(FileManagerRevealTest, AConnectionClosedBeforeTheAnswerLeavesNothingBehind) {
    FakeFileManager manager(QString::fromStdString(bus.address()), true);
    ASSERT_TRUE(manager.registered());
    FileManagerReveal(client(), {}, folders.opener()).reveal("/home/ana/report.pdf");
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.shown().size() == 1; }, 20'000));
    QDBusConnection::disconnectFromBus("reveal-client");
    QCoreApplication::processEvents();
}

} // namespace
} // namespace orvane

