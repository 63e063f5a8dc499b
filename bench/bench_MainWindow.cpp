// The desktop application's resident memory as a user meets it, offscreen, with the real model,
// window and backend over a fresh home of about 100,000 files that the command-line tool has
// scanned (the home and the system's areas) into a real index:
//   - the start: the model started and the window shown on Home, its first work done;
//   - the tour: every screen of the sidebar visited in order, then Home again;
//   - ten visits of Apps, each followed by one of Home.
// After each step the program prints the resident size, the peak so far and the heap's bytes in
// use, and the benchmark's counters carry the figures the memory budget speaks of (resident
// after the start, the tour's peak, resident after the tour and after the ten visits, and the
// average change of one Apps visit). The home, its index and the data folder lie in a
// temporary folder that is removed at the end; the tool and the helpers come from the folder of
// this program.
#include "OrvaneApp/Design/IconTheme.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/AppModelServicesFactory.hpp"
#include "OrvaneApp/Model/Shell/AppSection.hpp"
#include "OrvaneApp/Views/Shell/MainWindow.hpp"
#include "Platform/HeapRelease.hpp"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThreadPool>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orvane::AppModel;
using orvane::AppSection;
using orvane::MainWindow;

constexpr int projects = 40;
constexpr int packagesPerProject = 120;
constexpr int filesPerPackage = 16;
constexpr int cacheFolders = 12;
constexpr int filesPerCacheFolder = 700;
constexpr int documents = 3000;
constexpr int largeFiles = 120;
constexpr std::size_t largeFileBytes = 1'200'000;
constexpr int installedApps = 30;
constexpr int leftoverFolders = 20;
constexpr int appsVisits = 10;

void write(const fs::path& path, std::string_view contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

// A developer's home: projects with their dependencies and build output, the caches of their
// tools, documents and a few large downloads, programs installed for this user with their
// desktop entries, and the settings that removed programs left behind.
void makeHome(const fs::path& home) {
    const std::string small(96, 's');
    for (int project = 0; project < projects; ++project) {
        const fs::path root = home / "Projects" / ("project" + std::to_string(project));
        write(root / "README.md", "# project\n");
        write(root / "package.json", "{}\n");
        for (int package = 0; package < packagesPerProject; ++package) {
            const fs::path folder = root / "node_modules" / ("package" + std::to_string(package));
            for (int file = 0; file < filesPerPackage; ++file) {
                write(folder / ("module" + std::to_string(file) + ".js"), small);
            }
        }
        for (int file = 0; file < 40; ++file) {
            write(root / "build" / ("object" + std::to_string(file) + ".o"), small);
        }
    }
    const char* caches[cacheFolders] = {"pip",        "yarn",     "go-build", "thumbnails",
                                        "mozilla",    "uv",       "puppeteer", "JetBrains/IDE",
                                        "huggingface/hub", "torch", "fontconfig", "mesa_shader_cache"};
    for (const char* cache : caches) {
        for (int file = 0; file < filesPerCacheFolder; ++file) {
            write(home / ".cache" / cache / ("d" + std::to_string(file % 20)) /
                      ("entry" + std::to_string(file)),
                  small);
        }
    }
    for (int file = 0; file < documents; ++file) {
        const char* folders[] = {"Documents", "Pictures", "Music", "Videos"};
        write(home / folders[file % 4] / ("folder" + std::to_string(file % 50)) /
                  ("item" + std::to_string(file) + ".txt"),
              small);
    }
    const std::string large(largeFileBytes, 'l');
    for (int file = 0; file < largeFiles; ++file) {
        write(home / "Downloads" / ("download" + std::to_string(file) + ".iso"), large);
    }
    // Programs of this user, each with its entry and its data; some entries name an icon of
    // the theme.
    const char* icons[] = {"utilities-terminal", "accessories-text-editor", "web-browser",
                           "applications-games", "multimedia-player", "no-such-icon"};
    for (int app = 0; app < installedApps; ++app) {
        const std::string name = "tool" + std::to_string(app);
        const fs::path program = home / "Applications" / (name + ".AppImage");
        write(program, "#!/bin/sh\nexit 0\n" + std::string(200'000, 'a'));
        fs::permissions(program, fs::perms::owner_all);
        write(home / ".local/share/applications" / ("org.example." + name + ".desktop"),
              "[Desktop Entry]\nType=Application\nName=Tool " + std::to_string(app) +
                  "\nExec=" + program.string() + " %U\nIcon=" + icons[app % 6] + "\n");
        write(home / ".config" / name / "settings.ini", small);
        write(home / ".local/share" / name / "state.db", small);
    }
    for (int leftover = 0; leftover < leftoverFolders; ++leftover) {
        const std::string name = "removed-program" + std::to_string(leftover);
        write(home / ".config" / name / "settings.ini", small);
        write(home / ".local/share" / name / "history.db", large);
    }
}

// Runs `program` with `arguments` and waits for it; true when it ended with status 0.
bool run(const std::string& program, const std::vector<std::string>& arguments) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// A temporary folder holding the home (this process's HOME and XDG places point into it) and a
// data folder whose index holds the command-line tool's scan of it.
class ScannedHome {
public:
    explicit ScannedHome(const fs::path& programFolder) {
        std::string pattern = (fs::temp_directory_path() / "kestrin-bench-window-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        folder_ = pattern;
        const fs::path home = folder_ / "home";
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1);
        fs::create_directories(folder_ / "runtime");
        fs::permissions(folder_ / "runtime", fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (folder_ / "runtime").c_str(), 1);
        ::setenv("KESTRIN_SKIP_ONBOARDING", "1", 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");

        QElapsedTimer timer;
        timer.start();
        // Made in a child, so that the peak resident size of this process is the window's.
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                makeHome(home);
                ::_exit(0);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "%s\n", error.what());
                ::_exit(1);
            }
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            fs::remove_all(folder_);
            throw std::runtime_error("the home could not be made");
        }
        std::fprintf(stderr, "home made in %.1f s; scanning it with the tool…\n",
                     static_cast<double>(timer.restart()) / 1000);
        if (!run((programFolder / "kestrin").string(), {"scan"})) {
            fs::remove_all(folder_);
            throw std::runtime_error("the scan of the home failed (is " +
                                     (programFolder / "kestrin").string() + " built?)");
        }
        std::fprintf(stderr, "scanned in %.1f s\n", static_cast<double>(timer.elapsed()) / 1000);
    }
    ~ScannedHome() { fs::remove_all(folder_); }
    ScannedHome(const ScannedHome&) = delete;
    ScannedHome& operator=(const ScannedHome&) = delete;

private:
    fs::path folder_;
};

struct Resident {
    double currentMiB = 0;
    double peakMiB = 0;
};

// This process's resident size and its peak so far, from /proc.
Resident resident() {
    Resident figures;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        const auto value = [&line] {
            return std::strtod(line.c_str() + line.find(':') + 1, nullptr) / 1024;
        };
        if (line.starts_with("VmRSS:")) {
            figures.currentMiB = value();
        } else if (line.starts_with("VmHWM:")) {
            figures.peakMiB = value();
        }
    }
    return figures;
}

double heapInUseMiB() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Lets the window and the model work for `seconds` of the system's time, then waits for the
// background work of the moment and applies its results, as an idle user would let them.
void settle(double seconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < static_cast<qint64>(seconds * 1000)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ::usleep(10'000);
    }
    QThreadPool::globalInstance()->waitForDone(30'000);
    QCoreApplication::processEvents();
}

Resident step(const char* what) {
    const Resident figures = resident();
    std::printf("%-28s %8.1f MiB resident %8.1f MiB peak %8.1f MiB heap in use\n", what,
                figures.currentMiB, figures.peakMiB, heapInUseMiB());
    std::fflush(stdout);
    return figures;
}

void startTourAndAppsVisits(benchmark::State& state) {
    for (auto _ : state) {
        orvane::SystemAppClock clock;
        AppModel model(orvane::makeAppModelServices(orvane::AppModelServicesSetup::standard()),
                       clock);
        model.applyLaunchArguments();
        model.start();
        MainWindow window(model);
        window.resize(1280, 800);
        window.show();
        settle(4);
        const Resident start = step("start");

        const auto go = [&window](AppSection section) {
            window.goActions().at(static_cast<qsizetype>(section))->trigger();
        };
        double tourPeak = start.currentMiB;
        for (const AppSection section : orvane::allAppSections) {
            go(section);
            settle(3);
            tourPeak = std::max(tourPeak, step(("tour: " + std::string(rawValue(section))).c_str())
                                              .currentMiB);
        }
        go(AppSection::home);
        settle(3);
        const Resident afterTour = step("tour: home again");

        Resident afterVisits = afterTour;
        for (int visit = 1; visit <= appsVisits; ++visit) {
            go(AppSection::apps);
            settle(2);
            step(("apps visit " + std::to_string(visit)).c_str());
            go(AppSection::home);
            settle(1);
            afterVisits = step(("  then home " + std::to_string(visit)).c_str());
        }
        state.counters["start_MiB"] = start.currentMiB;
        state.counters["tour_peak_MiB"] = tourPeak;
        state.counters["after_tour_MiB"] = afterTour.currentMiB;
        state.counters["after_apps_visits_MiB"] = afterVisits.currentMiB;
        state.counters["per_apps_visit_MiB"] =
            (afterVisits.currentMiB - afterTour.currentMiB) / appsVisits;
        state.counters["peak_MiB"] = afterVisits.peakMiB;
        model.shutdown();
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QPA_PLATFORMTHEME", "");
    try {
        // Before Qt starts a thread, for the children's sake.
        const ScannedHome home(fs::canonical("/proc/self/exe").parent_path());
        // As the application starts.
        orvane::platform::mapLargeBlocksAlone();
        orvane::platform::limitHeapPools(2);
        QApplication application(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Kestrin"));
        orvane::design::useInstalledIconTheme();
        benchmark::Initialize(&argc, argv);
        benchmark::RegisterBenchmark("BM_StartTourAndAppsVisits", startTourAndAppsVisits)
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_MainWindow: %s\n", error.what());
        return 1;
    }
    return 0;
}
