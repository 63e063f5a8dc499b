// kestrin-screens: renders every screen of the desktop application in its fixture states,
// light and dark, into PNG files, without a display.
//
// Usage: kestrin-screens [--only SCREEN] [--goldens GOLDEN-FOLDER] OUTPUT-FOLDER
// With --goldens, the renders kept as goldens are also written into GOLDEN-FOLDER.

#include "OrvaneApp/Design/ApplicationIcon.hpp"
#include "OrvaneApp/Design/IconTheme.hpp"
#include "OrvaneApp/Screens/ScreenCatalog.hpp"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>
#include <cstdio>

// Returns 0 after a complete run, 2 for wrong arguments, and 1 when the output folder cannot be
// made, an image cannot be saved or nothing was rendered.
int main(int argc, char** argv) {
    // The same platform, theme, locale and time zone as the test suites, so renders match the
    // goldens byte for byte.
    QTemporaryDir runtimeFolder;
    // These variables must be set before the QApplication is constructed, because Qt chooses its
    // platform plugin and platform theme there. The temporary runtime folder is removed when main
    // returns.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QPA_PLATFORMTHEME", "");
    qputenv("TZ", "UTC");
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("XDG_RUNTIME_DIR", runtimeFolder.path().toUtf8());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication application(argc, argv);
    orvane::design::useInstalledIconTheme();
    QApplication::setWindowIcon(orvane::design::applicationIcon());

    // Read from Qt and not from argv, so the options that QApplication handles itself are already
    // gone; mid(1) drops the program name.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    QString only;
    QString goldenFolder;
    // Options are taken in pairs from the front. `--only A out` leaves just `out`, while `--only
    // out` uses up both words and ends in the usage message. An unknown option stops the loop with
    // at least two words left, which the size check below also rejects.
    while (arguments.size() >= 2 && arguments.front().startsWith(QStringLiteral("--"))) {
        if (arguments.front() == QStringLiteral("--only")) {
            only = arguments.at(1);
        } else if (arguments.front() == QStringLiteral("--goldens")) {
            goldenFolder = arguments.at(1);
        } else {
            break;
        }
        arguments = arguments.mid(2);
    }
    if (arguments.size() != 1) {
        std::fputs("usage: kestrin-screens [--only SCREEN] [--goldens GOLDEN-FOLDER] "
                   "OUTPUT-FOLDER\n",
                   stderr);
        return 2;
    }
    const QDir output(arguments.front());
    // mkpath also makes missing parents and succeeds when the folder exists. Only the output
    // folder is made here; saving an image creates no folders, so the golden folder has to exist
    // already.
    if (!QDir().mkpath(output.path())) {
        std::fprintf(stderr, "kestrin-screens: cannot make the folder %s\n",
                     qPrintable(output.path()));
        return 1;
    }

    int written = 0;
    for (const auto& render : orvane::screens::screenRenders()) {
        if (!only.isEmpty() && render.screen != only) {
            continue;
        }
        for (const auto appearance :
             {orvane::design::Appearance::light, orvane::design::Appearance::dark}) {
            for (const double scale : render.scales) {
                const QString name = orvane::screens::renderFileName(render, appearance, scale);
                const QImage image = orvane::screens::renderScreen(render, appearance, scale);
                QStringList paths{output.filePath(name)};
                if (render.golden && !goldenFolder.isEmpty()) {
                    paths.append(QDir(goldenFolder).filePath(name));
                }
                // The first path that cannot be written ends the run, and files saved before it
                // stay in place.
                for (const QString& path : paths) {
                    if (!image.save(path, "PNG")) {
                        std::fprintf(stderr, "kestrin-screens: cannot write %s\n",
                                     qPrintable(path));
                        return 1;
                    }
                    std::printf("%s\n", qPrintable(path));
                }
                // Counts renders, not files: a render with two scales adds 4 over both
                // appearances, even when golden copies are saved as well.
                ++written;
            }
        }
    }
    // A misspelled `--only` name matches no render and would otherwise end as a success without
    // any files.
    if (written == 0) {
        std::fprintf(stderr, "kestrin-screens: no screen is named %s\n", qPrintable(only));
        return 1;
    }
    return 0;
}
