#include "Support/TemporaryFolder.hpp"

#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace orvane {
namespace {

// The program itself, started offscreen over a home, data folder and runtime folder of its
// own, as a user would start it.
class AppProgram : public ::testing::Test {
protected:
    // Generous: a start under the sanitizers opens the databases and samples the machine once.
    static constexpr int patienceMilliseconds = 120'000;

    void SetUp() override {
        for (const char* name : {"home", "data", "run", "config", "cache", "state"}) {
            std::filesystem::create_directories(folder.path() / name);
        }
        std::filesystem::permissions(folder.path() / "run", std::filesystem::perms::owner_all);
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment made = QProcessEnvironment::systemEnvironment();
        const auto place = [&](const char* name) {
            return QString::fromStdString((folder.path() / name).string());
        };
        made.insert("QT_QPA_PLATFORM", "offscreen");
        made.insert("QT_QPA_PLATFORMTHEME", "");
        made.insert("HOME", place("home"));
        made.insert("XDG_DATA_HOME", place("data"));
        made.insert("XDG_CONFIG_HOME", place("config"));
        made.insert("XDG_CACHE_HOME", place("cache"));
        made.insert("XDG_STATE_HOME", place("state"));
        made.insert("XDG_RUNTIME_DIR", place("run"));
        made.insert("KESTRIN_SKIP_ONBOARDING", "1");
        made.remove("DBUS_SESSION_BUS_ADDRESS");
        made.remove("DISPLAY");
        made.remove("WAYLAND_DISPLAY");
        return made;
    }

    void start(QProcess& process, const QStringList& arguments,
               const QString& program = QStringLiteral(KESTRIN_APP_EXECUTABLE)) const {
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(QString::fromStdString(folder.path().string()));
        // The program speaks on standard error; waiting for output waits on the read channel.
        process.setReadChannel(QProcess::StandardError);
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForStarted(patienceMilliseconds));
    }

    // Ends a started program as the desktop does at logout.
    static void end(QProcess& process) {
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(patienceMilliseconds));
        EXPECT_EQ(process.exitCode(), 0);
    }

    // Reads the program's standard error until a line holds `text`; false when it ends first.
    static bool waitForLine(QProcess& process, QByteArray& seen, const QByteArray& text) {
        while (!seen.contains(text)) {
            if (process.state() == QProcess::NotRunning ||
                !process.waitForReadyRead(patienceMilliseconds)) {
                seen += process.readAllStandardError();
                return seen.contains(text);
            }
            seen += process.readAllStandardError();
        }
        return true;
    }

    testing::TemporaryFolder folder;
};

TEST_F(AppProgram, StartsTakesRequestsOfLaterStartsAndEndsCleanlyOnSigterm) {
    QProcess first;
    start(first, {});
    QByteArray firstErrors;
    ASSERT_TRUE(waitForLine(first, firstErrors, "kestrin-app: ready")) << firstErrors.toStdString();
    // No tray host runs here, and the program says so.
    EXPECT_TRUE(firstErrors.contains("no system tray")) << firstErrors.toStdString();
    // Every helper of the build lies beside the program.
    EXPECT_FALSE(firstErrors.contains("is missing")) << firstErrors.toStdString();

    QProcess second;
    start(second, {"--archive", "old-project", "backup.ZRK"});
    ASSERT_TRUE(second.waitForFinished(patienceMilliseconds));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    const QByteArray archive =
        QByteArray::fromStdString("opened the archive " + (folder.path() / "backup.ZRK").string());
    ASSERT_TRUE(waitForLine(first, firstErrors, archive)) << firstErrors.toStdString();
    ASSERT_TRUE(waitForLine(first, firstErrors, "archiving 1 item(s)"))
        << firstErrors.toStdString();

    QProcess empty;
    start(empty, {"--archive"});
    ASSERT_TRUE(empty.waitForFinished(patienceMilliseconds));
    EXPECT_EQ(empty.exitCode(), 2);
    EXPECT_TRUE(empty.readAllStandardError().contains("No files were passed to Kestrin."));

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(patienceMilliseconds));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << (firstErrors + first.readAllStandardError()).toStdString();
}

// The same program alone in a folder names each helper it cannot find there.
TEST_F(AppProgram, ACopyWithoutItsHelpersNamesEachOne) {
    const auto alone = folder.path() / "alone";
    std::filesystem::create_directories(alone);
    // A link to the same file: the program finds its helpers by its own folder, not its file.
    std::filesystem::create_hard_link(KESTRIN_APP_EXECUTABLE, alone / "kestrin-app");
    QProcess program;
    start(program, {}, QString::fromStdString((alone / "kestrin-app").string()));
    QByteArray errors;
    ASSERT_TRUE(waitForLine(program, errors, "kestrin-app: ready")) << errors.toStdString();
    for (const char* helper : {"kestrin-syshelper", "kestrin-watchdog", "kestrin-charged"}) {
        const auto line = "kestrin-app: the helper " + std::string(helper) + " is missing from " +
                          alone.string() + ".";
        EXPECT_TRUE(errors.contains(QByteArray::fromStdString(line))) << errors.toStdString();
    }
    end(program);
}

} // namespace
} // namespace orvane
