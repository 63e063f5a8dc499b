/*
 * Moves the threads of a process into and out of a low-priority band and raises their nice values.
 * A process-wide change is written as a function for one thread and handed to forEachThread, which
 * lists /proc/<pid>/task, applies it to each listed thread and folds the results into one errno
 * value. The two queries take a single thread id instead. Nothing is remembered here: whether a
 * thread is in the band is read back from the kernel.
 */
#include "Platform/ProcessScheduling.hpp"

#include "Platform/DirectoryStream.hpp"

#include <cerrno>
#include <dirent.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace orvane::platform {
namespace {

constexpr int ioprioWhoProcess = 1;
// An I/O priority holds its class from bit 13 up and its level below, so the idle class is 3 << 13
// = 24576.
constexpr int ioprioClassShift = 13;
constexpr int ioprioClassNone = 0;
constexpr int ioprioClassIdle = 3;

std::vector<pid_t> threadsOf(pid_t pid) {
    std::vector<pid_t> threads;
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    const DirectoryStream listing(::opendir(folder.c_str()));
    if (!listing) {
        return threads;
    }
    while (const dirent* entry = ::readdir(listing.get())) {
        char* end = nullptr;
        const long tid = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && tid > 0) {
            threads.push_back(static_cast<pid_t>(tid));
        }
    }
    return threads;
}

// Runs `change` on every thread; a thread that ended meanwhile is not a failure.
template <typename Change> int forEachThread(pid_t pid, Change change) {
    const auto threads = threadsOf(pid);
    if (threads.empty()) {
        return ESRCH;
    }
    int firstError = 0;
    bool anyDone = false;
    for (pid_t tid : threads) {
        const int error = change(tid);
        if (error == 0) {
            anyDone = true;
        } else if (error != ESRCH && firstError == 0) {
            firstError = error;
        }
    }
    // An error does not stop the loop, so later threads still get the change. Results EPERM, 0,
    // ESRCH give EPERM; 0, ESRCH give 0; ESRCH alone stays ESRCH.
    return firstError != 0 ? firstError : (anyDone ? 0 : ESRCH);
}

int setIOClass(pid_t tid, int ioClass) {
    return ::syscall(SYS_ioprio_set, ioprioWhoProcess, tid, ioClass << ioprioClassShift) == 0
               ? 0
               : errno;
}

} // namespace

int enterBackgroundBand(pid_t pid) {
    return forEachThread(pid, [](pid_t tid) {
        // SCHED_BATCH accepts only static priority 0, hence the zeroed parameters.
        sched_param parameters{};
        if (::sched_setscheduler(tid, SCHED_BATCH, &parameters) != 0) {
            return errno;
        }
        return setIOClass(tid, ioprioClassIdle);
    });
}

int leaveBackgroundBand(pid_t pid) {
    return forEachThread(pid, [](pid_t tid) {
        // Only what the low band set is undone; a thread under another policy is left alone.
        if (::sched_getscheduler(tid) == SCHED_BATCH) {
            sched_param parameters{};
            if (::sched_setscheduler(tid, SCHED_OTHER, &parameters) != 0) {
                return errno;
            }
        }
        const long current = ::syscall(SYS_ioprio_get, ioprioWhoProcess, tid);
        // Any class but idle was set by someone else and is kept.
        if (current >= 0 && (current >> ioprioClassShift) == ioprioClassIdle) {
            return setIOClass(tid, ioprioClassNone);
        }
        return current < 0 ? errno : 0;
    });
}

std::optional<int> niceValue(pid_t tid) {
    // -1 is also a valid nice value, so only errno, cleared first, tells a failure apart.
    errno = 0;
    const int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (value == -1 && errno != 0) {
        return std::nullopt;
    }
    return value;
}

// A failed lookup yields -1, which is not SCHED_BATCH, so an ended thread reads as false.
bool isInBackgroundBand(pid_t tid) {
    return ::sched_getscheduler(tid) == SCHED_BATCH;
}

int raiseNiceValue(pid_t pid, int value) {
    return forEachThread(pid, [value](pid_t tid) {
        const auto current = niceValue(tid);
        if (!current) {
            return errno != 0 ? errno : ESRCH;
        }
        // With `value` 10, a thread at 5 moves to 10 and one at 15 stays.
        if (*current >= value) {
            return 0;
        }
        return ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), value) == 0 ? 0 : errno;
    });
}

} // namespace orvane::platform
