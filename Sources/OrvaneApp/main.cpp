// kestrin-app: the desktop application. Wiring only: the heap set up before any thread, then
// the application's own start-up.
//
// Usage: kestrin-app [PATH…]             opens the archives among the paths
//        kestrin-app --archive PATH…     archives the paths (archives among them are opened)
// A start while another instance runs hands its request to that instance and ends.

#include "OrvaneApp/Application/KestrinApplication.hpp"
#include "Platform/HeapRelease.hpp"

#include <QApplication>
#include <openssl/crypto.h>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Before any thread starts: the screens' background work allocates again on every visit,
    // on whichever worker is free, and what it frees must serve the next visit or go back to
    // the system. Two pools: the window's thread and the workers, which seldom meet.
    orvane::platform::mapLargeBlocksAlone();
    orvane::platform::limitHeapPools(2);
    // OpenSSL keeps its state until the process is gone. Its clean-up at exit would delete the
    // per-thread keys while a worker of the shared pool, already counted as done, is still
    // ending: that worker's error state is then never freed, or freed into a library that is
    // gone.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    QApplication application(argc, argv);
    return orvane::KestrinApplication::run(application,
                                           std::vector<std::string>(argv + 1, argv + argc));
}
