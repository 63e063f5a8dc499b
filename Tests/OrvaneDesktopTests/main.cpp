/*
 * Starts the desktop tests through the shared runner, using a QApplication.
 */
#include "Support/QtTestMain.hpp"

#include <QApplication>

int main(int argc, char** argv) {
    return orvane::testing::runQtTests<QApplication>(argc, argv);
}
