#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane::platform {

// Where one of a child's standard streams goes.
class Redirection {
public:
    enum class Kind {
        nullDevice,     // input from /dev/null; output discarded
        capture,        // output only: read by the parent through a pipe
        inherit,        // this process's own stream
        fileDescriptor, // a descriptor the caller owns and keeps
    };

    static Redirection nullDevice() { return Redirection(Kind::nullDevice, -1); }
    static Redirection capture() { return Redirection(Kind::capture, -1); }
    static Redirection inherit() { return Redirection(Kind::inherit, -1); }
    // Descriptors 0 to 2 name the child's streams as already redirected (stdin, then
    // stdout, then stderr), so fileDescriptor(1) for standard error merges it into
    // standard output.
    static Redirection fileDescriptor(int descriptor);

    Kind kind() const { return kind_; }
    int descriptor() const { return descriptor_; }

private:
    Redirection(Kind kind, int descriptor) : kind_(kind), descriptor_(descriptor) {}

    Kind kind_;
    int descriptor_;
};

struct LaunchOptions {
    // "NAME=value" entries; without a value the child gets this process's environment.
    std::optional<std::vector<std::string>> environment;
    Redirection standardInput = Redirection::nullDevice();
    Redirection standardOutput = Redirection::capture();
    Redirection standardError = Redirection::capture();
    // Starts the child as the leader of a new process group, so that signals from kill()
    // and terminate() reach everything it started and left in that group as well.
    bool ownProcessGroup = false;
    // The child's working folder; this process's own when not given.
    std::optional<std::filesystem::path> workingDirectory = std::nullopt;
};

// How a child ended: its exit status, or the signal that ended it.
struct Termination {
    enum class Reason { exit, uncaughtSignal };

    Reason reason = Reason::exit;
    int status = 0; // the exit status, or the signal number

    static Termination exited(int status) { return {Reason::exit, status}; }
    static Termination signalled(int signal) { return {Reason::uncaughtSignal, signal}; }

    friend bool operator==(const Termination&, const Termination&) = default;
};

struct CapturedOutput {
    std::string standardOutput;
    std::string standardError;
    // False when the deadline came before every captured stream reached its end.
    bool complete = true;
    // Bytes read past the limit of what is kept, and thrown away.
    std::uint64_t discardedOutputBytes = 0;
    std::uint64_t discardedErrorBytes = 0;

    bool truncated() const { return discardedOutputBytes > 0 || discardedErrorBytes > 0; }
};

// A program that could not be started (missing, not executable, out of descriptors).
class LaunchError : public std::runtime_error {
public:
    LaunchError(std::filesystem::path program, int code);

    const std::filesystem::path& program() const { return program_; }
    int code() const { return code_; }

private:
    std::filesystem::path program_;
    int code_;
};

// One child process, started without a shell and owned by this object. Standard input
// comes from /dev/null unless asked otherwise; no descriptor other than the three
// standard streams reaches the child. Destroying the object closes its pipes and, if
// the child still runs, kills it with SIGKILL; either way the child is reaped, so it
// never leaves a zombie.
//
// The process-state members (isRunning, waits, kill, termination) may be called from
// any thread at the same time. Reading output and closePipes belong to one thread at a
// time.
class ChildProcess {
public:
    using Duration = std::chrono::steady_clock::duration;
    using Deadline = std::chrono::steady_clock::time_point;

    // How long reading goes on and how much of it is kept.
    struct ReadLimits {
        std::optional<Deadline> deadline;
        // Bytes kept per captured stream; the rest is still read, so that the child never
        // stalls on a full pipe, and counted as discarded.
        std::size_t keep = std::numeric_limits<std::size_t>::max();
        // Once the child itself has ended, how much longer to read streams that something
        // it started still holds open. Without a value, reading waits for their end.
        std::optional<Duration> afterExit;
    };

    // Starts `program` (a path; PATH is not searched) with `arguments` after the
    // program's own name. Throws LaunchError when it cannot be started.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const LaunchOptions& options = {});
    ~ChildProcess();

    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const;

    // Whether the child has not ended yet; once it has, it is reaped here.
    bool isRunning();

    // Returns once the child has ended, however long that takes.
    void wait();

    // Waits at most `timeout` (a negative one counts as zero, a huge one as forever); a
    // child still running then is killed with SIGKILL and reaped. True when the child
    // ended by itself in time.
    bool waitFor(Duration timeout);

    // Waits until the child has ended or `deadline` has passed, without reaping it, so
    // that its process group can still be signalled afterwards. True when it has ended.
    bool waitUntil(Deadline deadline);

    // Sends SIGTERM to a child that has not been reaped (to its whole process group when
    // it leads one). Never fails.
    void terminate() noexcept;

    // Sends SIGKILL to a child that has not been reaped (to its whole process group when
    // it leads one), and reaps it. A child that had already ended keeps its own status.
    void kill() noexcept;

    // How the child ended; nothing while it runs, or when something else in this process
    // reaped it first.
    std::optional<Termination> termination() const;

    // Reads every captured stream until each ends, both at once so that a child filling
    // one pipe never blocks the other; stops early at `deadline`. A stream that has
    // ended is closed. Streams that are not captured give empty text.
    CapturedOutput readOutput(std::optional<Deadline> deadline = std::nullopt);
    // The same within `limits`, adding to what `output` already holds (its kept bytes
    // count against `limits.keep`).
    void readOutput(CapturedOutput& output, const ReadLimits& limits);

    // Closes this object's ends of the pipes it made; a caller's descriptor is left alone.
    // Never fails.
    void closePipes() noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A deadline `timeout` from now: a negative time-out gives now, one beyond the clock's
// range gives the farthest deadline instead of overflowing.
ChildProcess::Deadline deadlineAfter(ChildProcess::Duration timeout);
// `deadline` moved later by `extra`, saturating the same way.
ChildProcess::Deadline later(ChildProcess::Deadline deadline, ChildProcess::Duration extra);
// A time-out given in seconds: NaN or below zero gives zero, a century or more forever.
ChildProcess::Duration durationFromSeconds(double seconds);

// How run() treats a child and its output.
struct RunOptions {
    // "NAME=value" entries; without a value the child gets this process's environment.
    std::optional<std::vector<std::string>> environment;
    // Standard output is always captured; standard error may be dropped instead.
    Redirection standardError = Redirection::capture();
    // Bytes kept per stream; the rest is read, discarded and counted.
    std::size_t outputLimit = 64 * 1024 * 1024;
    // At the time-out the child's group gets SIGTERM and, this long after, SIGKILL;
    // zero sends SIGKILL at once.
    ChildProcess::Duration gracePeriod = ChildProcess::Duration::zero();
    // After the child has ended, how long to wait for the end of output that something
    // it started still holds open; that group is then killed.
    ChildProcess::Duration drainAfterExit = std::chrono::seconds(1);
    // The child's working folder; this process's own when not given.
    std::optional<std::filesystem::path> workingDirectory = std::nullopt;
};

struct RunResult {
    std::optional<Termination> termination;
    std::string standardOutput;
    std::string standardError;
    // True when the time ran out before the child ended; it was then ended by signals
    // to its process group and the output is what had arrived.
    bool timedOut = false;
    // Bytes beyond RunOptions::outputLimit, read and thrown away.
    std::uint64_t discardedOutputBytes = 0;
    std::uint64_t discardedErrorBytes = 0;
    // False when the streams were still held open (by the child past its time, or by
    // something it started) when reading stopped.
    bool outputComplete = true;
};

// Runs a program to its end with standard output and error captured and standard input
// from /dev/null, within `timeout`, as the leader of its own process group: when the time
// runs out the whole group is ended, so nothing it started outlives it. At most 64 MiB
// per stream is kept. Throws LaunchError when it cannot be started.
RunResult run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
              ChildProcess::Duration timeout,
              std::optional<std::vector<std::string>> environment = std::nullopt);
// The same with every choice of RunOptions.
RunResult run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
              ChildProcess::Duration timeout, RunOptions options);

} // namespace orvane::platform
