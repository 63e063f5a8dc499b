#include "OrvaneApp/Design/ApplicationIcon.hpp"
#include "OrvaneApp/Design/IconTheme.hpp"
#include "Support/QtTestMain.hpp"

#include <QApplication>
#include <QTemporaryDir>

// The renders compared with their goldens use the installed icon theme and the application's
// icon, as kestrin-screens does when it writes them.
int main(int argc, char** argv) {
    QTemporaryDir runtimeFolder;
    orvane::testing::prepareQtTestEnvironment(runtimeFolder);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    orvane::design::useInstalledIconTheme();
    QApplication::setWindowIcon(orvane::design::applicationIcon());
    return RUN_ALL_TESTS();
}
