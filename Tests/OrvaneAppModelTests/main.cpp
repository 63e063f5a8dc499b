/*
 * Runs the tests through the shared Qt runner with the non-GUI QCoreApplication.
 */
#include "Support/QtTestMain.hpp"

#include <QCoreApplication>

int main(int argc, char** argv) {
    return orvane::testing::runQtTests<QCoreApplication>(argc, argv);
}
