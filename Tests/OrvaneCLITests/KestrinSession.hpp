#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/PlaceMap.hpp"
#include "Support/TemporaryFolder.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <sched.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace orvane::testing {

// The lines of a text that ends with a newline.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// What one run of the tool gave.
struct KestrinResult {
    int status = -1;
    // False when the run had not ended within the time it was given, and was killed.
    bool answered = true;
    std::string out;
    std::string err;

    // Standard output as the one JSON document it must be; null when it is none.
    JSONValue document;

    const JSONValue& json() const { return document; }
};

// One user of the built `kestrin`: a home folder and a data folder of its own in a fresh
// folder, and each command run as a child with only those in its environment.
//
// Every scan of the tool also walks the shared temporary folders (/var/tmp and /tmp); so that
// a test walks only its own files and not what other programs keep there, the child gets empty
// ones of its own where the machine allows: in a mount namespace as root, else in a user
// namespace that maps the running user back to itself. The fixture folders therefore lie
// beside the test executable, never in a temporary folder. A test whose commands scan skips
// where neither works (`whyTemporaryFoldersAreShared`).
class KestrinSession {
public:
    KestrinSession() : KestrinSession(fixtureParent()) {}
    // The same in a fresh folder of `parent`, for a test whose commands never scan and whose
    // folders another user must reach.
    explicit KestrinSession(const std::filesystem::path& parent) : root_(parent) {
        std::filesystem::create_directories(home());
        std::filesystem::create_directories(dataHome());
        std::filesystem::create_directories(systemRoot());
        std::filesystem::create_directories(runtimeFolder());
        std::filesystem::permissions(runtimeFolder(), std::filesystem::perms::owner_all);
    }

    std::string home() const { return root_ / "home"; }
    // The system folders the tool reads (applications, services, package lists, System
    // Data areas): empty, unless a test puts something there, so that no result follows what
    // this machine holds and no run walks its /var and /opt.
    std::string systemRoot() const { return root_ / "system"; }
    std::string dataHome() const { return root_ / "data"; }
    std::string dataFolder() const { return dataHome() + "/Kestrin"; }
    // The user's private runtime folder, where the desktop application would listen.
    std::string runtimeFolder() const { return root_ / "run"; }
    const TemporaryFolder& root() const { return root_; }
    // The environment of every run; tests may change it before a run.
    std::vector<std::string>& environment() { return environment_; }

    // Whether the uninstall would ask for an administrator: some part of the product is
    // installed on this machine, so a test of the whole run cannot do it here.
    bool uninstallNeedsAdministrator() const {
        const auto plan = run({"uninstall", "--restore-quarantine"});
        EXPECT_EQ(plan.status, 0) << plan.out << plan.err;
        const JSONValue* prompt = plan.json()["administrator_prompt"];
        return prompt == nullptr || prompt->boolValue() != false;
    }

    KestrinResult run(const std::vector<std::string>& arguments) const {
        return runWithin(arguments, std::chrono::minutes(4));
    }

    // As `run`, killing a run that has not ended within `patience`.
    KestrinResult runWithin(const std::vector<std::string>& arguments,
                            platform::ChildProcess::Duration patience) const {
        std::vector<std::string> launch = arguments;
        std::filesystem::path program = KESTRIN_EXECUTABLE;
        if (!whyTemporaryFoldersAreShared()) {
            launch = isolated(isolation(), KESTRIN_EXECUTABLE, arguments);
            program = unshare;
        }
        if (oneProcessor_) {
            launch.insert(launch.begin(), {"-c", std::to_string(oneAllowedProcessor()), program});
            program = "/usr/bin/taskset";
        }
        return runProgram(program, launch, environment_, root_.path(), patience);
    }

    // `program` with `words`, as `run` runs the tool through its wrappers: what it gave.
    static KestrinResult
    runProgram(const std::filesystem::path& program, const std::vector<std::string>& words,
               const std::vector<std::string>& environment,
               const std::filesystem::path& workingDirectory,
               platform::ChildProcess::Duration patience = std::chrono::minutes(4)) {
        platform::LaunchOptions options;
        options.environment = environment;
        options.workingDirectory = workingDirectory;
        platform::ChildProcess child(program, words, options);
        const auto deadline = platform::deadlineAfter(patience);
        const auto output = child.readOutput(deadline);
        KestrinResult result;
        if (!child.waitUntil(deadline)) {
            child.kill();
            result.answered = false;
        }
        child.waitFor(std::chrono::minutes(1));
        result.out = output.standardOutput;
        result.err = output.standardError;
        if (const auto ended = child.termination();
            ended && ended->reason == platform::Termination::Reason::exit) {
            result.status = ended->status;
        }
        try {
            result.document = JSONValue::parse(result.out);
        } catch (const JSONError&) {
            result.document = JSONValue();
        }
        return result;
    }

    // Why a child here walks the machine's own temporary folders, since it cannot be given
    // empty ones; nothing when it can. A test whose commands scan skips with this reason, so
    // that neither its time nor its result depends on what the machine keeps there.
    std::optional<std::string> whyTemporaryFoldersAreShared() const {
        if (const auto folder = sharedTemporaryFolderOf(root_.string())) {
            return "the fixture folders lie in " + *folder +
                   ", which every scan walks; build outside the temporary folders";
        }
        if (isolation() == Isolation::none) {
            return "a child cannot get temporary folders of its own here (no mount or user "
                   "namespace), so every scan would walk the machine's own";
        }
        return std::nullopt;
    }

    // Later runs use one processor only, so that a loaded machine cannot starve the threads
    // of a language model, which wait for each other.
    void runOnOneProcessor() { oneProcessor_ = true; }

    void writeFile(const std::string& path, const std::string& contents) const {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << contents;
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    // `text` as one word of the shell, whatever it holds.
    static std::string quoted(const std::string& text) {
        std::string word = "'";
        for (const char c : text) {
            word += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        return word + "'";
    }

    // The shared temporary folder `path` lies in, if any.
    static std::optional<std::string> sharedTemporaryFolderOf(const std::string& path) {
        for (const std::string& folder : platform::PlaceMap::sharedTemporaryFolders()) {
            if (PathUtil::isSameOrInside(path, folder)) {
                return folder;
            }
        }
        return std::nullopt;
    }

    // Where the tool and the test data were built.
    static std::filesystem::path buildFolder() {
        return std::filesystem::path(KESTRIN_EXECUTABLE).parent_path().parent_path();
    }

    // In the build folder, unless that lies in a shared temporary folder (a clone built below
    // /tmp), which every scan of a child walks: then in this user's cache folder.
    static std::filesystem::path fixtureParent() {
        std::filesystem::path folder = buildFolder() / "cli-tests";
        const char* home = std::getenv("HOME");
        if (sharedTemporaryFolderOf(folder.string()) && home != nullptr && home[0] == '/' &&
            !sharedTemporaryFolderOf(home)) {
            folder = std::filesystem::path(home) / ".cache" / "kestrin-cli-tests";
        }
        std::filesystem::create_directories(folder);
        return folder;
    }

    // How a child gets empty temporary folders of its own.
    enum class Isolation { mountNamespace, userNamespace, none };

    static constexpr const char* unshare = "/usr/bin/unshare";

    // The arguments of `unshare` that run `program` with `arguments` on an empty tmpfs over
    // each shared temporary folder. In a user namespace the child is the mapped root while it
    // mounts, then the running user again, as it is outside.
    static std::vector<std::string> isolated(Isolation how, const std::string& program,
                                             const std::vector<std::string>& arguments) {
        std::string script;
        // A build in a temporary folder (a clone below /tmp) would vanish under the empty
        // mounts, with the tool and the toy model: the build folder is held open across them
        // and bound back at its place, so a scan meets only that folder of the machine's.
        const std::string built = buildFolder().string();
        const bool bindBack = sharedTemporaryFolderOf(built).has_value();
        if (bindBack) {
            script += "exec 3<" + quoted(built) + " && ";
        }
        for (const std::string& folder : platform::PlaceMap::sharedTemporaryFolders()) {
            script += "mount -t tmpfs kestrin-test " + folder + " && ";
        }
        if (bindBack) {
            script += "mkdir -p " + quoted(built) +
                      " && mount --no-canonicalize --bind /proc/self/fd/3 " + quoted(built) +
                      " && exec 3<&- && ";
        }
        std::vector<std::string> launch;
        if (how == Isolation::userNamespace) {
            launch.emplace_back("--map-root-user");
            script += std::string("exec ") + unshare + " --map-user=" + std::to_string(::getuid()) +
                      " --map-group=" + std::to_string(::getgid()) + " \"$0\" \"$@\"";
        } else {
            script += "exec \"$0\" \"$@\"";
        }
        launch.insert(launch.end(),
                      {"--mount", "--propagation", "private", "/bin/sh", "-c", script, program});
        launch.insert(launch.end(), arguments.begin(), arguments.end());
        return launch;
    }

    // The way that works here, tried once per test process: a mount namespace needs root, a
    // user namespace a kernel that lets unprivileged users make one.
    static Isolation isolation() {
        static const Isolation found = [] {
            const auto works = [](Isolation how) {
                platform::ChildProcess probe(unshare, isolated(how, "/bin/true", {}));
                probe.readOutput(platform::deadlineAfter(std::chrono::seconds(30)));
                probe.waitFor(std::chrono::seconds(30));
                const auto ended = probe.termination();
                return ended && *ended == platform::Termination::exited(0);
            };
            if (!std::filesystem::exists(unshare)) {
                return Isolation::none;
            }
            if (::geteuid() == 0 && works(Isolation::mountNamespace)) {
                return Isolation::mountNamespace;
            }
            return works(Isolation::userNamespace) ? Isolation::userNamespace : Isolation::none;
        }();
        return found;
    }

    // One of the processors this process may use, a different one for different test processes.
    static int oneAllowedProcessor() {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        ::sched_getaffinity(0, sizeof allowed, &allowed);
        std::vector<int> processors;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                processors.push_back(cpu);
            }
        }
        return processors.empty()
                   ? 0
                   : processors[static_cast<std::size_t>(::getpid()) % processors.size()];
    }

    TemporaryFolder root_;
    bool oneProcessor_ = false;
    std::vector<std::string> environment_{
        "HOME=" + home(),
        "XDG_DATA_HOME=" + dataHome(),
        "XDG_RUNTIME_DIR=" + runtimeFolder(),
        "KESTRIN_SYSTEM_ROOT=" + systemRoot(),
        "PATH=/usr/bin:/bin",
        "LANG=C.UTF-8",
    };
};

} // namespace orvane::testing
