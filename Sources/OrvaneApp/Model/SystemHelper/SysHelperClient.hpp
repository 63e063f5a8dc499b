#pragma once

#include "OrvaneApp/Model/SystemHelper/HelperFailure.hpp"
#include "OrvaneStorage/SystemHelper/SystemHelperRecords.hpp"
#include "OrvaneStorage/SystemQuarantine/QuarantinedEntry.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvane {

// What one request to the system helper gave: the reply's bytes (the JSON the helper program
// prints for the verb) or the sentence to show.
struct HelperReply {
    std::string bytes;

    friend bool operator==(const HelperReply&, const HelperReply&) = default;
};
using HelperOutcome = std::variant<HelperReply, HelperFailure>;

// The application's one road to the privileged system helper. A request goes to the installed
// service's socket when administrator rights are wanted and the service answers; otherwise the
// helper program beside the application runs, as the current user or as root through pkexec.
// Every caller gets the same bytes on every road, or one sentence.
//
// Only a socket file owned by root whose listening peer is root (SO_PEERCRED) counts as the
// service; anything else is "no service". The helper program is used only when it is a
// regular, executable file owned by root and writable by nobody else. pkexec gets an argument
// vector; a fixed script reads its paths as arguments, never as script text.
//
// Every member blocks (a socket exchange of up to 600 s, a child process, a password prompt)
// and is meant for a worker thread; none throws. Holds no state between calls.
class SysHelperClient {
public:
    struct Places {
        // The installed service's socket.
        std::string socketPath;
        // The helper program that lies beside the application, before it is checked.
        std::filesystem::path bundledHelper;
        std::filesystem::path pkexec = "/usr/bin/pkexec";
        // Put before every system path by the helper program (KESTRIN_SYSHELPER_ROOT); empty on
        // a real system, where nothing is passed.
        std::string systemRoot;
    };

    static constexpr int pingSeconds = 3;
    static constexpr int requestSeconds = 600;
    // pkexec's status when the password dialog was dismissed.
    static constexpr int dismissedStatus = 126;

    explicit SysHelperClient(Places places) : places_(std::move(places)) {}

    // The socket request for helper arguments (verb first); none for an empty list.
    static std::optional<SystemHelperService::Request>
    request(const std::vector<std::string>& arguments);
    // The bytes the helper program prints for `verb`, made from a successful socket reply.
    static std::string successBytes(const std::string& verb,
                                    const SystemHelperService::Response& response);

    // The answering service's protocol version (1 when it names none); none when no service
    // answers a ping within 3 s.
    std::optional<int> installedVersion() const;
    bool isInstalled() const { return installedVersion().has_value(); }

    // The helper program, when it passes the checks above.
    std::optional<std::filesystem::path> helperPath() const;

    // Runs one verb: through the service first when `asAdministrator` (a service too old for
    // the verb is passed over), else, or when none answers, the helper program.
    HelperOutcome run(const std::vector<std::string>& arguments, bool asAdministrator) const;
    // The service's answer; none when no service answers or the list is empty.
    std::optional<HelperOutcome>
    viaInstalledHelper(const std::vector<std::string>& arguments) const;
    // The helper program itself, as root through pkexec when `asAdministrator`.
    HelperOutcome runProgram(const std::vector<std::string>& arguments, bool asAdministrator) const;

    // Deletes exactly `entries` of the system quarantine for good, each by its stamp and
    // original path: one request each through the service, or one pkexec run of the helper
    // program over all of them. A failure names the first reason; the manifest tells what
    // stayed.
    HelperOutcome purgeEach(const std::vector<SystemData::QuarantinedEntry>& entries) const;

    // Runs `script` with /bin/sh as root through pkexec; none when it succeeded, else the
    // reason: "cancelled at the administrator prompt", or its trimmed error output.
    std::optional<std::string> runAdminShell(const std::string& script) const;

private:
    // The socket, when root owns it; a socket anyone else made is no service.
    bool socketOwnedByRoot() const;
    std::optional<SystemHelperService::Response>
    exchange(const SystemHelperService::Request& request, int timeoutSeconds) const;
    HelperOutcome runChild(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments, bool throughPkexec) const;

    Places places_;
};

} // namespace orvane
