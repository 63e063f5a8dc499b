#pragma once
// The main of the desktop application's test suites. Qt reads its platform, locale and
// theme when the application object is made, so they are fixed here, before that: the
// offscreen platform, no desktop theme, en_US in UTC, and a private runtime folder.
#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdlib>

namespace orvane::testing {

inline void prepareQtTestEnvironment(const QTemporaryDir& runtimeFolder) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QPA_PLATFORMTHEME", "");
    qputenv("TZ", "UTC");
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("XDG_RUNTIME_DIR", runtimeFolder.path().toUtf8());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Runs every test with an application object of type App (QCoreApplication for the model,
// QApplication for widgets) alive throughout.
template <typename App>
int runQtTests(int argc, char** argv) {
    QTemporaryDir runtimeFolder;
    prepareQtTestEnvironment(runtimeFolder);
    ::testing::InitGoogleTest(&argc, argv);
    App application(argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace orvane::testing
