#include "OrvaneStorage/Archive/ZrkArchive.hpp"
#include "Support/TemporaryFolder.hpp"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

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

    std::ofstream(folder.path() / "backup.ZRK") << "not an archive";
    QProcess second;
    start(second, {"--archive", "old-project", "backup.ZRK", "gone.zrk"});
    ASSERT_TRUE(second.waitForFinished(patienceMilliseconds));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    const QByteArray archive =
        QByteArray::fromStdString("opened the archive " + (folder.path() / "backup.ZRK").string());
    ASSERT_TRUE(waitForLine(first, firstErrors, archive)) << firstErrors.toStdString();
    // Nothing is there to open: said so, and not said to be opened.
    const std::string gone = (folder.path() / "gone.zrk").string();
    ASSERT_TRUE(waitForLine(first, firstErrors,
                            QByteArray::fromStdString("There is no archive at " + gone + ".")))
        << firstErrors.toStdString();
    EXPECT_FALSE(firstErrors.contains(QByteArray::fromStdString("opened the archive " + gone)));
    // "old-project" does not exist: the request is refused, and said to be.
    ASSERT_TRUE(waitForLine(first, firstErrors, "nothing archived: ")) << firstErrors.toStdString();
    EXPECT_FALSE(firstErrors.contains("archiving")) << firstErrors.toStdString();

    // A selection of many archives opens a handful of windows and says how many were left.
    QStringList many;
    for (int index = 0; index < 30; ++index) {
        many.append(QStringLiteral("many-%1.zrk").arg(index));
    }
    QProcess third;
    start(third, many);
    ASSERT_TRUE(third.waitForFinished(patienceMilliseconds));
    EXPECT_EQ(third.exitCode(), 0);
    ASSERT_TRUE(waitForLine(first, firstErrors,
                            "Opened 8 archives; 22 more were not opened. Open them a few at a "
                            "time."))
        << firstErrors.toStdString();
    EXPECT_TRUE(firstErrors.contains("many-7.zrk"));
    EXPECT_FALSE(firstErrors.contains("many-8.zrk"));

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

// Without a runtime folder the predictable fallback in the shared temporary folder can be
// taken by another local user; the application still starts, and later starts still reach it.
TEST_F(AppProgram, APlantedFallbackFolderNeitherStopsTheStartNorTheHandOff) {
    const auto temporary = folder.path() / "tmp";
    std::filesystem::create_directories(temporary);
    const auto planted = temporary / ("kestrin-app-" + std::to_string(::geteuid()));
    std::filesystem::create_directory(planted);
    std::filesystem::permissions(planted, std::filesystem::perms::all);
    std::ofstream(folder.path() / "kept.zrk") << "not an archive";
    const auto withoutRuntime = [&](QProcess& process, const QStringList& arguments) {
        QProcessEnvironment made = environment();
        made.remove("XDG_RUNTIME_DIR");
        made.insert("TMPDIR", QString::fromStdString(temporary.string()));
        process.setProcessEnvironment(made);
        process.setWorkingDirectory(QString::fromStdString(folder.path().string()));
        process.setReadChannel(QProcess::StandardError);
        process.start(QStringLiteral(KESTRIN_APP_EXECUTABLE), arguments);
        ASSERT_TRUE(process.waitForStarted(patienceMilliseconds));
    };
    QProcess first;
    withoutRuntime(first, {});
    QByteArray firstErrors;
    ASSERT_TRUE(waitForLine(first, firstErrors, "kestrin-app: ready")) << firstErrors.toStdString();

    QProcess second;
    withoutRuntime(second, {"kept.zrk"});
    ASSERT_TRUE(second.waitForFinished(patienceMilliseconds));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_TRUE(waitForLine(first, firstErrors,
                            QByteArray::fromStdString("opened the archive " +
                                                      (folder.path() / "kept.zrk").string())))
        << firstErrors.toStdString();
    EXPECT_TRUE(std::filesystem::is_empty(planted));
    end(first);
}

TEST_F(AppProgram, ANamedPipeHandedAsAnArchiveNeitherHangsNorHoldsTheQuit) {
    const auto pipe = folder.path() / "home" / "pipe.zrk";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    QProcess program;
    start(program, {QString::fromStdString(pipe.string())});
    QByteArray errors;
    ASSERT_TRUE(waitForLine(program, errors, "kestrin-app: ready")) << errors.toStdString();
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(patienceMilliseconds));
    errors += program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
}

TEST_F(AppProgram, ArchivesTheItemWhoseNameIsInNoCharacterSetAndNotItsLookAlike) {
    // "bad\xff" and its sibling whose name holds U+FFFD, which a decoded argument would name.
    const auto home = folder.path() / "home";
    const auto named = home / "bad\xff";
    const auto lookAlike = home / "bad\xef\xbf\xbd";
    for (const auto& item : {named, lookAlike}) {
        std::filesystem::create_directories(item);
        std::ofstream(item / "notes.txt") << item.filename().string();
    }
    QProcess first;
    start(first, {});
    QByteArray firstErrors;
    ASSERT_TRUE(waitForLine(first, firstErrors, "kestrin-app: ready")) << firstErrors.toStdString();

    // A start as the file manager makes it: the name's bytes in argv, which QProcess cannot
    // pass, so a shell hands them on.
    QProcess second;
    second.setProcessEnvironment(environment());
    second.setWorkingDirectory(QString::fromStdString(home.string()));
    second.start(QStringLiteral("/bin/sh"), {"-c", "exec \"$0\" --archive \"$(printf 'bad\\377')\"",
                                             QStringLiteral(KESTRIN_APP_EXECUTABLE)});
    ASSERT_TRUE(second.waitForFinished(patienceMilliseconds));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_TRUE(waitForLine(first, firstErrors, "archiving 1 item\n"))
        << firstErrors.toStdString();

    const auto archived = [&] {
        return !std::filesystem::exists(named) && std::filesystem::exists(home / "bad\xff.zrk");
    };
    QDeadlineTimer deadline(patienceMilliseconds);
    while (!archived() && !deadline.hasExpired()) {
        first.waitForReadyRead(100);
        firstErrors += first.readAllStandardError();
    }
    EXPECT_TRUE(archived()) << firstErrors.toStdString();
    // The archive names the version that made it.
    EXPECT_EQ(ZrkArchive::readManifest((home / "bad\xff.zrk").string()).app,
              std::string("Kestrin ") + KESTRIN_VERSION_TEXT);
    EXPECT_TRUE(std::filesystem::exists(lookAlike / "notes.txt"));
    EXPECT_FALSE(std::filesystem::exists(home / "bad\xef\xbf\xbd.zrk"));

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(patienceMilliseconds));
    firstErrors += first.readAllStandardError();
    EXPECT_EQ(first.exitCode(), 0) << firstErrors.toStdString();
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
