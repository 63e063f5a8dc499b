// One folder rescan of an index, killed (SIGKILL, as kill -9) at the stop-th open of a folder or
// file of one of the given names: each such open lies between two of the rescan's steps. The
// storage tests run it as a program of its own, so that the process killed holds no copy of a
// test's threads or of the locks they held when it started.
//
// Usage: rescan-killed-child <data folder> <folder> <min indexed size> <stop> <name>...
// Exits 0 when the rescan finished before the stop, 2 when it failed.

#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Scanner/StorageScanner.hpp"

#include <csignal>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <set>
#include <string>

namespace {

orvane::platform::SystemCalls killedAtOpen(long stop, std::set<std::string> names) {
    orvane::platform::SystemCalls calls = orvane::platform::SystemCalls::real();
    auto opens = std::make_shared<long>(0);
    calls.openat = [opens, stop, names = std::move(names)](int dirFD, const char* name, int flags) {
        if (names.contains(name) && ++*opens == stop) {
            ::raise(SIGKILL);
        }
        return ::openat(dirFD, name, flags);
    };
    return calls;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fputs("usage: rescan-killed-child <data folder> <folder> <min indexed size> <stop> "
                   "<name>...\n",
                   stderr);
        return 64;
    }
    try {
        const std::set<std::string> names(argv + 5, argv + argc);
        auto index = std::make_shared<orvane::StorageIndex>(orvane::AppPaths(argv[1]));
        orvane::StorageScanner(index, orvane::ScanBackend::bulk,
                               killedAtOpen(std::stol(argv[4]), names))
            .rescanDirectory(argv[2], std::stoll(argv[3]));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    return 0;
}
