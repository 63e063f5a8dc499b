// Application icons from desktop entries: the entry's Icon= through the installed icon theme
// or as a file, links to entries followed, and running programs mapped to the entry that
// runs them.

#include "OrvaneApp/Design/IconTheme.hpp"
#include "OrvaneApp/Views/Activity/IconCache.hpp"
#include "OrvaneApp/Views/Activity/ProcessIcon.hpp"
#include "OrvaneApp/Views/Applications/AppRow.hpp"
#include "Support/TemporaryFolder.hpp"

#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Each test gets its own copy of this fixture, with its own folder of desktop entries, three
// program files and an 8 by 8 red picture, so entries written by one test are not seen by the
// next.
class EntryIcons : public ::testing::Test {
protected:
    EntryIcons() {
        // Qt keeps the icon theme and its search paths per process, not per fixture, so they are
        // set up again before each test looks anything up.
        design::useInstalledIconTheme();
        fs::create_directories(folder.path() / "applications");
        fs::create_directories(folder.path() / "bin");
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        image.save(QString::fromStdString((folder.path() / "tool.png").string()));
        for (const char* program : {"editor", "tool", "hidden"}) {
            // The files hold only a shebang line and get no execute permission here: the tests use
            // their paths and start none of them.
            std::ofstream(folder.path() / "bin" / program) << "#!/bin/sh\n";
        }
    }
    // Writes the group header and Type itself, so a body holds only the keys that matter to the
    // test. The stream is a temporary that closes at the end of its statement, so the entry is
    // complete on disk when its path is returned. A name used twice in one test overwrites the
    // first entry.
    QString entry(const std::string& name, const std::string& body) const {
        const auto path = folder.path() / "applications" / name;
        std::ofstream(path) << "[Desktop Entry]\nType=Application\n" << body;
        return QString::fromStdString(path.string());
    }
    std::string program(const char* name) const { return (folder.path() / "bin" / name).string(); }

    orvane::testing::TemporaryFolder folder;
};

TEST_F(EntryIcons, TheEntrysIconComesFromTheThemeOrItsFile) {
    const QString themed = entry("editor.desktop", "Name=Editor\nIcon=accessories-text-editor\n");
    // The extension has to be dropped before the theme is asked, so this entry is expected to give
    // the same picture as the one above.
    const QString withExtension =
        entry("old.desktop", "Name=Old\nIcon=accessories-text-editor.png\n");
    const QString file =
        entry("tool.desktop", "Name=Tool\nIcon=" + (folder.path() / "tool.png").string() + "\n");
    const QString missing = entry("gone.desktop", "Name=Gone\nIcon=/no/such/icon.png\n");
    const QString theme = QStringLiteral("accessories-text-editor");
    // Stops the test when the theme lacks the icon; the expected image would then be null and the
    // comparisons would prove nothing about the lookup.
    ASSERT_FALSE(QIcon::fromTheme(theme).isNull()) << "the installed theme has the icon";

    // QIcon has no equality operator, so icons are compared by the pixels they render at one fixed
    // size.
    const QImage expected = QIcon::fromTheme(theme).pixmap(26, 26).toImage();
    EXPECT_EQ(IconCache::iconForPath(themed).pixmap(26, 26).toImage(), expected);
    EXPECT_EQ(IconCache::iconForPath(withExtension).pixmap(26, 26).toImage(), expected);
    EXPECT_EQ(IconCache::iconForPath(file).pixmap(8, 8).toImage().pixelColor(4, 4),
              QColor(Qt::red));
    // What names no icon that exists gets the generic program icon.
    const QImage generic =
        QIcon::fromTheme(QStringLiteral("application-x-executable")).pixmap(26, 26).toImage();
    EXPECT_EQ(IconCache::iconForPath(missing).pixmap(26, 26).toImage(), generic);
    // iconNamed reports an unknown name with a null icon, while iconForPath above falls back to
    // the generic one.
    EXPECT_TRUE(IconCache::iconNamed(QStringLiteral("no-such-icon-anywhere")).isNull());

    // A flatpak exports its entry as a link, which is followed.
    const auto link = folder.path() / "applications/linked.desktop";
    fs::create_symlink(themed.toStdString(), link);
    EXPECT_EQ(
        IconCache::iconForPath(QString::fromStdString(link.string())).pixmap(26, 26).toImage(),
        expected);
}

// A flatpak application's icon lies in the flatpak exports, which a session that does not
// list them in XDG_DATA_DIRS would never search.
TEST_F(EntryIcons, AFlatpakApplicationsIconIsFoundInTheUsersExports) {
    const auto data = folder.path() / "data";
    // hicolor is the fallback theme of the icon theme specification, so an icon stored there can
    // be found whichever theme is current.
    const auto icons = data / "flatpak/exports/share/icons/hicolor/48x48/apps";
    fs::create_directories(icons);
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(QString::fromStdString((icons / "org.example.Sketch.png").string())));
    // The dots belong to the name. Cutting it at the last one, as if .Sketch were an extension,
    // would leave org.example, for which there is no file.
    const QString sketch =
        entry("org.example.Sketch.desktop", "Name=Sketch\nIcon=org.example.Sketch\n");

    // qgetenv gives an empty array for an unset variable as well as for an empty one, so whether
    // it was set is remembered separately to restore the right state.
    const bool hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.string()));
    // The variable is needed only during this call. The folder it adds stays in Qt's search paths,
    // so the lookups below still work once the variable is put back.
    design::useInstalledIconTheme();
    if (hadDataHome) {
        qputenv("XDG_DATA_HOME", dataHome);
    } else {
        qunsetenv("XDG_DATA_HOME");
    }

    EXPECT_TRUE(QIcon::themeSearchPaths().contains(
        QString::fromStdString((data / "flatpak/exports/share/icons").string())));
    // The system-wide exports are required only on a machine that has that folder.
    EXPECT_TRUE(QIcon::themeSearchPaths().contains("/var/lib/flatpak/exports/share/icons") ||
                !QFileInfo(QStringLiteral("/var/lib/flatpak/exports/share/icons")).isDir());
    EXPECT_EQ(IconCache::iconForPath(sketch).pixmap(48, 48).toImage().pixelColor(24, 24),
              QColor(Qt::blue));
}

TEST_F(EntryIcons, ARunningProgramShowsTheIconOfTheEntryThatRunsIt) {
    // The field code %F stands for the files to open and must not keep the entry from matching the
    // bare program path.
    entry("editor.desktop",
          "Name=Editor\nIcon=accessories-text-editor\nExec=" + program("editor") + " %F\n");
    entry("hidden.desktop", "Name=Hidden\nIcon=accessories-text-editor\nNoDisplay=true\nExec=" +
                                program("hidden") + "\n");
    entry("shell.desktop", "Name=Shell\nIcon=utilities-terminal\nExec=/bin/sh -c run\n");
    // Searching only the fixture's folder keeps entries installed on the machine from changing the
    // results.
    IconCache cache(&IconCache::iconForPath,
                    QStringList{QString::fromStdString((folder.path() / "applications").string())});

    EXPECT_FALSE(cache.iconOfProgram(QString::fromStdString(program("editor"))).isNull());
    EXPECT_TRUE(cache.iconOfProgram(QString::fromStdString(program("hidden"))).isNull());
    EXPECT_TRUE(cache.iconOfProgram(QStringLiteral("/bin/sh")).isNull())
        << "a launcher is no entry's application";
    EXPECT_TRUE(cache.iconOfProgram(QString::fromStdString(program("tool"))).isNull());

    ProcessSample editor;
    editor.executablePath = program("editor");
    // A program matched to an entry has no symbol; one without an entry, such as tool below, has
    // to have one.
    EXPECT_TRUE(ProcessIcon(editor, cache).symbol().isEmpty());
    ProcessSample tool;
    tool.executablePath = program("tool");
    EXPECT_FALSE(ProcessIcon(tool, cache).symbol().isEmpty());
}

TEST_F(EntryIcons, AnInstalledAppsRowShowsItsEntrysIcon) {
    IconCache cache;
    AppRowContent content;
    content.name = "Editor";
    content.iconPath =
        entry("editor.desktop", "Name=Editor\nIcon=accessories-text-editor\n").toStdString();
    const AppRow row(content, cache);
    const auto* picture = row.findChild<QLabel*>(QStringLiteral("appIcon"));
    ASSERT_NE(picture, nullptr);
    // The row is never shown, so this size has to come from its construction.
    EXPECT_EQ(picture->size(), QSize(26, 26));
    EXPECT_FALSE(picture->pixmap().isNull());
}

} // namespace
} // namespace orvane
