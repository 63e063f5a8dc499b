/*
 * Reaches the privileged helper by two roads: the installed service's socket, and the bundled
 * program run as a child, directly or through pkexec. An administrator request tries the service
 * first and turns to the program when no service is installed or the service does not know the
 * verb; other requests go straight to the program. Both roads end in a HelperOutcome, so the
 * caller need not know which one was taken. Calls block until the socket answers or the child
 * ends, which is why AppModel hands them to runThenApply with its storage pool.
 */
#include "OrvaneApp/Model/SystemHelper/SysHelperClient.hpp"

#include "OrvaneApp/Model/SystemHelper/SystemHelperText.hpp"
#include "OrvaneApp/Model/SystemHelper/UserHelperRun.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/UTF8.hpp"
#include "OrvaneStorage/SystemHelper/SystemHelperService.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/Trim.hpp"

#include <cerrno>
#include <cstring>
#include <stop_token>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace orvane {

namespace {

namespace Helper = SystemHelperService;

constexpr const char* missingHelper = "The System Data helper is missing from this build.";
constexpr const char* noAnswer = "The installed helper did not answer.";
constexpr const char* refused = "The helper refused the request.";
constexpr const char* cancelled = "Cancelled at the administrator prompt.";
constexpr const char* stopped = "Stopped as Kestrin quit.";

// Runs the helper program once per stamp and path pair given after it, under one password
// prompt; the pairs stay arguments, never script text.
constexpr const char* purgeScript = "helper=$1; shift; status=0\n"
                                    "while [ \"$#\" -ge 2 ]; do\n"
                                    "  \"$helper\" purge \"$1\" \"$2\" >/dev/null || status=1\n"
                                    "  shift 2\n"
                                    "done\n"
                                    "exit $status";

// How one child process ended, with everything it wrote.
struct ChildRun {
    // The system's description of why it could not start.
    std::optional<std::string> launchError;
    // Stays empty when the child never started, so such a run compares equal to no exit status and
    // is neither succeeded nor dismissed.
    std::optional<platform::Termination> termination;
    std::string output;
    // Empty when it is not UTF-8.
    std::string errors;

    bool succeeded() const { return termination == platform::Termination::exited(0); }
    // The status means a dismissed prompt only when pkexec was the process launched; from the
    // helper itself the same number would be an ordinary failure.
    bool dismissed(bool throughPkexec) const {
        return throughPkexec &&
               termination == platform::Termination::exited(SysHelperClient::dismissedStatus);
    }
};

std::vector<std::string> environmentWith(const std::string& entry) {
    std::vector<std::string> environment;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        environment.emplace_back(*variable);
    }
    environment.push_back(entry);
    return environment;
}

std::string helperError(const Helper::Response& response) {
    return response.error.value_or(refused);
}

} // namespace

// Maps command-line words to the fields of a socket request, so the same arguments serve both
// roads. For example, "quarantine", "s1", "/a", "/b" gives stamp "s1" and the paths "/a" and "/b",
// while "purge", "s1", "/a" fills stamp and the single path. A word that was not given leaves its
// field empty for the service to judge, and a verb not named here travels with its name alone.
std::optional<Helper::Request> SysHelperClient::request(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return std::nullopt;
    }
    const auto argument = [&arguments](std::size_t index) -> std::optional<std::string> {
        return index < arguments.size() ? std::optional(arguments[index]) : std::nullopt;
    };
    Helper::Request made{.cmd = arguments.front()};
    if (made.cmd == "quarantine") {
        made.stamp = argument(1);
        made.paths = arguments.size() > 2
                         ? std::vector<std::string>(arguments.begin() + 2, arguments.end())
                         : std::vector<std::string>{};
    } else if (made.cmd == "restore" || made.cmd == "purge") {
        made.stamp = argument(1);
        made.path = argument(2);
    } else if (made.cmd == "delete-snapshot") {
        made.name = argument(1);
    }
    return made;
}

// Turns the service's typed answer into text, because a HelperReply carries text whichever road
// was taken. A list missing from the answer is written as an empty array, and a verb without a
// list gives an empty object.
std::string SysHelperClient::successBytes(const std::string& verb,
                                          const Helper::Response& response) {
    if (verb == "scan") {
        return JSONValue::from(response.items.value_or(std::vector<SystemData::Item>{}))
            .serialized();
    }
    if (verb == "quarantine") {
        return JSONValue::from(response.moved.value_or(std::vector<Helper::MoveResult>{}))
            .serialized();
    }
    return "{}";
}

bool SysHelperClient::socketOwnedByRoot() const {
    // lstat does not follow links, so a symbolic link at this path fails the socket test even when
    // it points to a root-owned socket.
    struct stat status {};
    return ::lstat(places_.socketPath.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) &&
           status.st_uid == 0;
}

std::optional<Helper::Response> SysHelperClient::exchange(const Helper::Request& request,
                                                          int timeoutSeconds) const {
    // The owner is checked before anything is sent; callers see a socket that fails the check just
    // as they see no answer.
    if (!socketOwnedByRoot()) {
        return std::nullopt;
    }
    return Helper::send(request, places_.socketPath, timeoutSeconds, true);
}

std::optional<int> SysHelperClient::installedVersion() const {
    const auto response = exchange(Helper::Request{.cmd = "ping"}, pingSeconds);
    if (!response || !response->ok) {
        return std::nullopt;
    }
    // A service that answers without a version counts as version 1, which
    // AppModel::refreshSysHelperState treats as due for an update.
    return response->version.value_or(1);
}

// Gives the path only for a regular file that root owns, that neither group nor others may write,
// and that its owner may execute, since this file may be run as root. With root as owner, mode
// 0755 passes, 0775 fails on the group's write bit and 0644 fails for want of an execute bit. A
// symbolic link fails too, as lstat looks at the link itself.
std::optional<std::filesystem::path> SysHelperClient::helperPath() const {
    struct stat status {};
    if (::lstat(places_.bundledHelper.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
        (status.st_mode & S_IXUSR) == 0) {
        return std::nullopt;
    }
    return places_.bundledHelper;
}

// Only two results of the service lead on to the program: none at all, meaning it was not asked,
// and the unknown-command failure. Any other failure is the final answer, so a refusal by the
// service does not bring up a password prompt.
HelperOutcome SysHelperClient::run(const std::vector<std::string>& arguments,
                                   bool asAdministrator) const {
    if (asAdministrator) {
        if (auto answered = viaInstalledHelper(arguments)) {
            const auto* failure = std::get_if<HelperFailure>(&*answered);
            // A service older than the verb leaves it to the program.
            if (failure == nullptr || failure->message != Helper::Text::unknownCommand) {
                return std::move(*answered);
            }
        }
    }
    return runProgram(arguments, asAdministrator);
}

// An empty result means the request was not sent and the caller may take the other road; a
// HelperFailure means the service was found and the attempt is over.
std::optional<HelperOutcome>
SysHelperClient::viaInstalledHelper(const std::vector<std::string>& arguments) const {
    const auto made = request(arguments);
    if (!made || !isInstalled()) {
        return std::nullopt;
    }
    const auto response = exchange(*made, requestSeconds);
    if (!response) {
        // Silence does not tell whether the request was carried out, so it is reported as a
        // failure and not repeated through the program.
        return HelperFailure{noAnswer};
    }
    if (!response->ok) {
        return HelperFailure{helperError(*response)};
    }
    return HelperReply{successBytes(made->cmd, *response)};
}

HelperOutcome SysHelperClient::runProgram(const std::vector<std::string>& arguments,
                                          bool asAdministrator) const {
    const auto helper = helperPath();
    // Checked before the launch, so no password is asked for a helper that cannot be run.
    if (!helper) {
        return HelperFailure{missingHelper};
    }
    return runChild(*helper, arguments, asAdministrator);
}

namespace {

// Runs one child to its end and collects its output, exit and launch error without judging them;
// outcomeOf and runAdminShell do that. With throughPkexec the launched process is pkexec and the
// program becomes its first argument, so "/bin/sh" with "-c" and a script runs as pkexec /bin/sh
// -c script.
ChildRun runCaptured(const std::filesystem::path& program,
                     const std::vector<std::string>& arguments, const std::string& systemRoot,
                     const std::filesystem::path& pkexec, bool throughPkexec,
                     const std::stop_token& stop = {}) {
    platform::LaunchOptions options;
    // The password prompt may need the terminal the application was started from.
    options.standardInput =
        throughPkexec ? platform::Redirection::inherit() : platform::Redirection::nullDevice();
    if (!systemRoot.empty()) {
        options.environment = environmentWith("KESTRIN_SYSHELPER_ROOT=" + systemRoot);
    }
    // A run that may be stopped leads its own group, so the stop reaches what it started.
    options.ownProcessGroup = !throughPkexec && stop.stop_possible();
    std::vector<std::string> vector;
    if (throughPkexec) {
        vector.push_back(program.string());
    }
    vector.insert(vector.end(), arguments.begin(), arguments.end());
    ChildRun run;
    try {
        // The child is declared before the stop callback, so the callback is destroyed first and
        // cannot fire on a child that is gone. If the stop was already requested, constructing the
        // callback kills the child at once.
        platform::ChildProcess child(throughPkexec ? pkexec : program, vector, options);
        // A stop ends the child (and whatever it started in its group); its pipes then close,
        // so the reading below ends at once.
        const std::stop_callback ended(stop, [&child] { child.kill(); });
        // Both pipes are drained together, so neither can stall the child.
        const platform::CapturedOutput output = child.readOutput();
        child.wait();
        child.closePipes();
        // The termination is read only after the wait, when the child has ended.
        run.termination = child.termination();
        run.output = output.standardOutput;
        run.errors = isValidUTF8(output.standardError) ? output.standardError : std::string();
    } catch (const platform::LaunchError& error) {
        // What is launched here is pkexec itself, so a missing file means that the computer has no
        // administrator prompt; other errors keep the system's wording.
        run.launchError = throughPkexec && error.code() == ENOENT
                              ? std::string(SystemHelperText::noAdministratorPrompt)
                              : std::string(std::strerror(error.code()));
    }
    return run;
}

// The order matters: the missing prompt is already a full sentence and goes out unprefixed, ahead
// of the general launch error, and both come before the tests that need an exit status.
HelperOutcome outcomeOf(const ChildRun& run, bool throughPkexec) {
    if (run.launchError == SystemHelperText::noAdministratorPrompt) {
        return HelperFailure{*run.launchError};
    }
    if (run.launchError) {
        return HelperFailure{"Could not start the helper: " + *run.launchError};
    }
    if (run.succeeded()) {
        return HelperReply{run.output};
    }
    // A move that refused every path ends with status 1, yet its rows say why for each.
    if (run.termination == platform::Termination::exited(1) && run.output.starts_with('[')) {
        return HelperReply{run.output};
    }
    if (run.dismissed(throughPkexec)) {
        return HelperFailure{cancelled};
    }
    return HelperFailure{"The helper failed: " + std::string(platform::trimmed(run.errors))};
}

} // namespace

HelperOutcome SysHelperClient::runChild(const std::filesystem::path& program,
                                        const std::vector<std::string>& arguments,
                                        bool throughPkexec) const {
    return outcomeOf(
        runCaptured(program, arguments, places_.systemRoot, places_.pkexec, throughPkexec),
        throughPkexec);
}

// Runs the helper with the user's own rights and lets a stop token end it. The pkexec path is left
// empty because it is read only for a run through the prompt.
HelperOutcome runHelperAsUser(const SysHelperClient& client,
                              const std::vector<std::string>& arguments,
                              const std::string& systemRoot, const std::stop_token& stop) {
    const auto helper = client.helperPath();
    if (!helper) {
        return HelperFailure{missingHelper};
    }
    if (stop.stop_requested()) {
        return HelperFailure{stopped};
    }
    const ChildRun run = runCaptured(*helper, arguments, systemRoot, {}, false, stop);
    // A killed child would otherwise be reported as a helper that failed, so the stop is looked at
    // before the outcome.
    if (stop.stop_requested()) {
        return HelperFailure{stopped};
    }
    return outcomeOf(run, false);
}

// Purges the entries through the service one by one, or all of them through a single script behind
// one prompt when there is no service or it does not know the verb. A refused entry does not end
// the loop: if the second of three is refused, the third is still asked for, and the result is the
// second's path and error. Silence from the service ends it at once.
HelperOutcome
SysHelperClient::purgeEach(const std::vector<SystemData::QuarantinedEntry>& entries) const {
    if (entries.empty()) {
        return HelperReply{"{}"};
    }
    if (isInstalled()) {
        std::optional<HelperFailure> first;
        bool tooOld = false;
        for (const auto& entry : entries) {
            const auto response = exchange(
                Helper::Request{.cmd = "purge", .stamp = entry.stamp, .path = entry.original},
                requestSeconds);
            if (!response) {
                return HelperFailure{noAnswer};
            }
            if (!response->ok && response->error == Helper::Text::unknownCommand) {
                tooOld = true;
                break;
            }
            if (!response->ok && !first) {
                first = HelperFailure{entry.original + ": " + helperError(*response)};
            }
        }
        // Once the service proves too old, the whole list goes to the script below, and a failure
        // noted so far is dropped.
        if (!tooOld) {
            return first ? HelperOutcome(*first) : HelperOutcome(HelperReply{"{}"});
        }
    }
    const auto helper = helperPath();
    if (!helper) {
        return HelperFailure{missingHelper};
    }
    // After the script text, sh takes "kestrin" as $0 and the helper's path as $1, which the
    // script shifts away. Two entries then leave four arguments, so its loop runs twice, taking a
    // stamp and a path each time.
    std::vector<std::string> arguments{"-c", purgeScript, "kestrin", helper->string()};
    for (const auto& entry : entries) {
        arguments.push_back(entry.stamp);
        arguments.push_back(entry.original);
    }
    return runChild("/bin/sh", arguments, true);
}

// Returns nothing on success and the reason otherwise. The caller must test whether a reason is
// present, not whether it has text: a script that fails without writing to standard error gives an
// empty one.
std::optional<std::string> SysHelperClient::runAdminShell(const std::string& script) const {
    const ChildRun run =
        runCaptured("/bin/sh", {"-c", script, "kestrin"}, places_.systemRoot, places_.pkexec, true);
    // The system's own words for a failed start are no sentence for the user.
    if (run.launchError == SystemHelperText::noAdministratorPrompt) {
        return run.launchError;
    }
    if (run.launchError) {
        return std::string(SystemHelperText::administratorPromptNotStarted);
    }
    if (run.succeeded()) {
        return std::nullopt;
    }
    // AppModel::probeForInstalledHelper compares the reason with this same constant to stop
    // waiting for a service, so the text must stay identical.
    if (run.dismissed(true)) {
        return std::string(SystemHelperText::cancelledReason);
    }
    return std::string(platform::trimmed(run.errors));
}

} // namespace orvane
