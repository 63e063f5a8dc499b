#include "Platform/ChildProcess.hpp"

#include "Platform/FileDescriptor.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace orvane::platform {
namespace {

struct Pipe {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
};

// posix_spawn's attribute and action objects, destroyed on every path.
struct SpawnActions {
    posix_spawn_file_actions_t actions{};
    int initError = posix_spawn_file_actions_init(&actions);
    ~SpawnActions() {
        if (initError == 0) {
            posix_spawn_file_actions_destroy(&actions);
        }
    }
};

struct SpawnAttributes {
    posix_spawnattr_t attributes{};
    int initError = posix_spawnattr_init(&attributes);
    ~SpawnAttributes() {
        if (initError == 0) {
            posix_spawnattr_destroy(&attributes);
        }
    }
};

void check(int error, const std::filesystem::path& program) {
    if (error != 0) {
        throw LaunchError(program, error);
    }
}

Termination terminationFromWaitStatus(int status) {
    if (WIFSIGNALED(status)) {
        return Termination::signalled(WTERMSIG(status));
    }
    return Termination::exited(WEXITSTATUS(status));
}

// Through syscall: this glibc's <sys/pidfd.h> declares the wrappers without C linkage.
int openPidfd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int sendSignal(int pidfd, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

int millisecondsUntil(ChildProcess::Deadline deadline) {
    auto remaining =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
        remaining.count(), 0, std::numeric_limits<int>::max()));
}

// Adds the actions that connect one of the child's standard streams; a captured output
// stream gets a new pipe whose write end the parent closes after the start.
void redirect(SpawnActions& spawn, const Redirection& redirection, int target,
              std::optional<Pipe>& pipeOut, const std::filesystem::path& program) {
    switch (redirection.kind()) {
    case Redirection::Kind::inherit:
        return;
    case Redirection::Kind::nullDevice:
        check(posix_spawn_file_actions_addopen(&spawn.actions, target, "/dev/null",
                                               target == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0),
              program);
        return;
    case Redirection::Kind::fileDescriptor:
        check(posix_spawn_file_actions_adddup2(&spawn.actions, redirection.descriptor(), target),
              program);
        return;
    case Redirection::Kind::capture: {
        if (target == STDIN_FILENO) {
            throw std::invalid_argument("Standard input cannot be captured.");
        }
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            throw LaunchError(program, errno);
        }
        pipeOut = Pipe{FileDescriptor(ends[0]), FileDescriptor(ends[1])};
        check(posix_spawn_file_actions_adddup2(&spawn.actions, ends[1], target), program);
        return;
    }
    }
}

std::vector<char*> nullTerminated(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (const auto& text : texts) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

Redirection Redirection::fileDescriptor(int descriptor) {
    if (descriptor < 0) {
        throw std::invalid_argument("A redirection needs an open file descriptor.");
    }
    return Redirection(Kind::fileDescriptor, descriptor);
}

LaunchError::LaunchError(std::filesystem::path program, int code)
    : std::runtime_error("The program \"" + program.string() +
                         "\" could not be started: " + std::strerror(code) + "."),
      program_(std::move(program)), code_(code) {}

struct ChildProcess::State {
    pid_t pid = -1;
    bool leadsGroup = false;
    // Lets waits sleep in the kernel and signals reach exactly this child; -1 where the
    // kernel refuses pidfd_open, and the 5 ms polling below stands in. Kept open until the
    // object goes, so that a wait on another thread never polls a reused number.
    FileDescriptor pidfd;
    FileDescriptor standardOutput;
    FileDescriptor standardError;

    mutable std::mutex mutex;
    bool reaped = false;
    std::optional<Termination> termination;

    // Records a reaped child. Requires the mutex.
    void markReaped(std::optional<Termination> ended) {
        reaped = true;
        termination = ended;
    }

    // Reaps the child if it has ended; true when it is still running. Requires the mutex.
    bool pollRunning() {
        while (!reaped) {
            int status = 0;
            pid_t result = ::waitpid(pid, &status, WNOHANG);
            if (result == pid) {
                markReaped(terminationFromWaitStatus(status));
            } else if (result == 0) {
                return true;
            } else if (errno != EINTR) {
                // ECHILD: another part of this process reaped it; its status is lost.
                markReaped(std::nullopt);
            }
        }
        return false;
    }

    // Whether the child has ended, without reaping it. Requires the mutex.
    bool hasEnded() {
        if (reaped) {
            return true;
        }
        siginfo_t info{};
        for (;;) {
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
                return info.si_pid != 0;
            }
            if (errno != EINTR) {
                // Reaped elsewhere in this process: it has certainly ended.
                return true;
            }
        }
    }

    // Sends `signal` to the child, or to its whole group when it leads one, while it is
    // unreaped: until then neither its pid nor its group id can name anything else.
    // Requires the mutex.
    void signalUnreaped(int signal) {
        if (reaped) {
            return;
        }
        if (leadsGroup && ::killpg(pid, signal) == 0) {
            return;
        }
        if (!pidfd || sendSignal(pidfd.get(), signal) != 0) {
            (void)::kill(pid, signal);
        }
    }

    // Blocks until the child's end is observable, or until `deadline`.
    void sleepUntilEnded(std::optional<Deadline> deadline) {
        int fd = pidfd.get(); // set before the object is shared, never changed after
        if (fd >= 0) {
            pollfd entry{fd, POLLIN, 0};
            int result = ::poll(&entry, 1, deadline ? millisecondsUntil(*deadline) : -1);
            if (result >= 0 || errno == EINTR) {
                return;
            }
        }
        auto pause = std::chrono::steady_clock::duration(std::chrono::milliseconds(5));
        if (deadline) {
            pause = std::min(pause, *deadline - std::chrono::steady_clock::now());
        }
        std::this_thread::sleep_for(pause);
    }
};

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments, const LaunchOptions& options)
    : state_(std::make_unique<State>()) {
    SpawnActions spawn;
    check(spawn.initError, program);
    SpawnAttributes attributes;
    check(attributes.initError, program);

    // The child starts with no blocked signals and default handlers, whatever this
    // process ignores (SIGPIPE, typically).
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    check(posix_spawnattr_setsigmask(&attributes.attributes, &none), program);
    check(posix_spawnattr_setsigdefault(&attributes.attributes, &all), program);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.ownProcessGroup) {
        check(posix_spawnattr_setpgroup(&attributes.attributes, 0), program);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    check(posix_spawnattr_setflags(&attributes.attributes, flags), program);

    std::optional<Pipe> unusedInput;
    std::optional<Pipe> outputPipe;
    std::optional<Pipe> errorPipe;
    redirect(spawn, options.standardInput, STDIN_FILENO, unusedInput, program);
    redirect(spawn, options.standardOutput, STDOUT_FILENO, outputPipe, program);
    redirect(spawn, options.standardError, STDERR_FILENO, errorPipe, program);
    // Descriptors opened elsewhere without O_CLOEXEC (a lock on the data folder, a
    // socket) must not live on in the child.
    check(posix_spawn_file_actions_addclosefrom_np(&spawn.actions, STDERR_FILENO + 1), program);
    if (options.workingDirectory) {
        check(
            posix_spawn_file_actions_addchdir_np(&spawn.actions, options.workingDirectory->c_str()),
            program);
    }

    std::vector<std::string> argumentTexts;
    argumentTexts.reserve(arguments.size() + 1);
    argumentTexts.push_back(program.string());
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    auto argv = nullTerminated(argumentTexts);
    std::vector<char*> envp;
    if (options.environment) {
        envp = nullTerminated(*options.environment);
    }

    pid_t pid = -1;
    check(posix_spawn(&pid, program.c_str(), &spawn.actions, &attributes.attributes, argv.data(),
                      options.environment ? envp.data() : environ),
          program);
    state_->pid = pid;
    state_->leadsGroup = options.ownProcessGroup;
    // The child has not been reaped, so this pid is still exactly that child.
    state_->pidfd = FileDescriptor(openPidfd(pid));
    if (outputPipe) {
        state_->standardOutput = std::move(outputPipe->readEnd);
    }
    if (errorPipe) {
        state_->standardError = std::move(errorPipe->readEnd);
    }
    // The write ends close with the pipes here, so that reading sees the end once the
    // child (and anything it started) has closed its copies.
}

ChildProcess::~ChildProcess() {
    if (!state_) {
        return;
    }
    closePipes();
    kill();
}

ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        if (state_) {
            closePipes();
            kill();
        }
        state_ = std::move(other.state_);
    }
    return *this;
}

pid_t ChildProcess::pid() const {
    return state_->pid;
}

bool ChildProcess::isRunning() {
    std::lock_guard lock(state_->mutex);
    return state_->pollRunning();
}

void ChildProcess::wait() {
    while (isRunning()) {
        state_->sleepUntilEnded(std::nullopt);
    }
}

bool ChildProcess::waitFor(Duration timeout) {
    auto deadline = deadlineAfter(timeout);
    while (isRunning()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill();
            return false;
        }
        state_->sleepUntilEnded(deadline);
    }
    return true;
}

bool ChildProcess::waitUntil(Deadline deadline) {
    for (;;) {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->hasEnded()) {
                return true;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        state_->sleepUntilEnded(deadline);
    }
}

void ChildProcess::terminate() noexcept {
    std::lock_guard lock(state_->mutex);
    state_->signalUnreaped(SIGTERM);
}

void ChildProcess::kill() noexcept {
    std::lock_guard lock(state_->mutex);
    if (state_->reaped) {
        return;
    }
    state_->signalUnreaped(SIGKILL);
    for (;;) {
        int status = 0;
        pid_t result = ::waitpid(state_->pid, &status, 0);
        if (result == state_->pid) {
            state_->markReaped(terminationFromWaitStatus(status));
            return;
        }
        if (result < 0 && errno != EINTR) {
            state_->markReaped(std::nullopt);
            return;
        }
    }
}

std::optional<Termination> ChildProcess::termination() const {
    std::lock_guard lock(state_->mutex);
    return state_->termination;
}

CapturedOutput ChildProcess::readOutput(std::optional<Deadline> deadline) {
    CapturedOutput output;
    readOutput(output, ReadLimits{deadline, std::numeric_limits<std::size_t>::max(), std::nullopt});
    return output;
}

void ChildProcess::readOutput(CapturedOutput& output, const ReadLimits& limits) {
    struct Stream {
        FileDescriptor* descriptor;
        std::string* text;
        std::uint64_t* discarded;
    };
    Stream streams[] = {
        {&state_->standardOutput, &output.standardOutput, &output.discardedOutputBytes},
        {&state_->standardError, &output.standardError, &output.discardedErrorBytes}};
    std::optional<Deadline> deadline = limits.deadline;
    // The pidfd turns readable when the child ends; from then on the streams get only
    // `afterExit` more, since a grandchild may hold them open for as long as it likes.
    bool watchExit = limits.afterExit.has_value() && state_->pidfd.isOpen();
    std::vector<char> buffer(64 * 1024);
    output.complete = true;
    for (;;) {
        pollfd entries[3];
        Stream* polled[2];
        nfds_t count = 0;
        for (auto& stream : streams) {
            if (*stream.descriptor) {
                entries[count] = pollfd{stream.descriptor->get(), POLLIN, 0};
                polled[count++] = &stream;
            }
        }
        if (count == 0) {
            return;
        }
        nfds_t streamCount = count;
        if (watchExit) {
            entries[count++] = pollfd{state_->pidfd.get(), POLLIN, 0};
        }
        int result = ::poll(entries, count, deadline ? millisecondsUntil(*deadline) : -1);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            // Time is up (or poll itself failed): hand back what has arrived.
            output.complete = false;
            return;
        }
        if (watchExit && entries[streamCount].revents != 0) {
            watchExit = false;
            auto drainEnd = later(std::chrono::steady_clock::now(), *limits.afterExit);
            deadline = deadline ? std::min(*deadline, drainEnd) : drainEnd;
        }
        for (nfds_t index = 0; index < streamCount; ++index) {
            if (entries[index].revents == 0) {
                continue;
            }
            ssize_t got = ::read(entries[index].fd, buffer.data(), buffer.size());
            if (got > 0) {
                auto& text = *polled[index]->text;
                std::size_t room = limits.keep > text.size() ? limits.keep - text.size() : 0;
                std::size_t kept = std::min(room, static_cast<std::size_t>(got));
                text.append(buffer.data(), kept);
                *polled[index]->discarded += static_cast<std::size_t>(got) - kept;
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                polled[index]->descriptor->reset();
            }
        }
    }
}

void ChildProcess::closePipes() noexcept {
    state_->standardOutput.reset();
    state_->standardError.reset();
}

ChildProcess::Deadline deadlineAfter(ChildProcess::Duration timeout) {
    return later(std::chrono::steady_clock::now(), timeout);
}

ChildProcess::Deadline later(ChildProcess::Deadline deadline, ChildProcess::Duration extra) {
    if (extra <= ChildProcess::Duration::zero()) {
        return deadline;
    }
    if (extra >= ChildProcess::Deadline::max() - deadline) {
        return ChildProcess::Deadline::max();
    }
    return deadline + extra;
}

ChildProcess::Duration durationFromSeconds(double seconds) {
    using Duration = ChildProcess::Duration;
    if (std::isnan(seconds) || seconds <= 0) {
        return Duration::zero();
    }
    // A century is as good as forever, and far inside the clock's range.
    if (seconds >= 3.2e9) {
        return Duration::max();
    }
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

RunResult run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
              ChildProcess::Duration timeout, std::optional<std::vector<std::string>> environment) {
    RunOptions options;
    options.environment = std::move(environment);
    return run(program, arguments, timeout, std::move(options));
}

RunResult run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
              ChildProcess::Duration timeout, RunOptions options) {
    LaunchOptions launch;
    launch.environment = std::move(options.environment);
    launch.standardError = options.standardError;
    launch.ownProcessGroup = true;
    launch.workingDirectory = std::move(options.workingDirectory);
    auto deadline = deadlineAfter(timeout);
    ChildProcess child(program, arguments, launch);

    CapturedOutput output;
    child.readOutput(output, {deadline, options.outputLimit, options.drainAfterExit});
    bool ended = child.waitUntil(deadline);
    if (!ended && options.gracePeriod > ChildProcess::Duration::zero()) {
        child.terminate();
        auto graceEnd = later(deadline, options.gracePeriod);
        child.readOutput(output, {graceEnd, options.outputLimit, options.drainAfterExit});
        child.waitUntil(graceEnd);
    }
    if (!ended || !output.complete) {
        // Whatever is left of the group (the child past its time, or helpers it started
        // that still hold the pipes) goes; the child keeps the status it ended with.
        child.kill();
    } else {
        child.wait();
    }
    return RunResult{
        .termination = child.termination(),
        .standardOutput = std::move(output.standardOutput),
        .standardError = std::move(output.standardError),
        .timedOut = !ended,
        .discardedOutputBytes = output.discardedOutputBytes,
        .discardedErrorBytes = output.discardedErrorBytes,
        .outputComplete = output.complete,
    };
}

} // namespace orvane::platform
