#pragma once

#include "OrvaneStorage/SystemHelper/SystemHelperRecords.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The privileged system helper: a root service that measures and cleans the System Data
// areas and keeps the system quarantine for the desktop application, over a Unix-domain
// stream socket. Here the launch daemon is a systemd service, its program lives in
// /usr/local/libexec/kestrin and its socket in /run/kestrin.
namespace orvane::SystemHelperService {

// The service's name (the unit is this name with ".service").
inline constexpr std::string_view label = "ltd.vorn.kestrin.syshelper";
inline constexpr int protocolVersion = 2;

// The installed program, the service unit file and the socket, in their places here.
const std::string& installedBinary();
const std::string& daemonPlist();
const std::string& socketPath();
// The folder systemd makes for the socket at the service's start.
const std::string& socketFolder();
// The system quarantine's root as every command passes it.
const std::string& quarantineRoot();

// Every text the helper answers with.
namespace Text {
inline constexpr std::string_view notAdministrator =
    "only an administrator account of this computer may use the helper";
inline constexpr std::string_view unreadableRequest = "unreadable request";
inline constexpr std::string_view quarantineArguments =
    "quarantine needs a stamp and 1 to 500 paths";
inline constexpr std::string_view restoreArguments = "restore needs a stamp and a path";
inline constexpr std::string_view purgeArguments = "purge needs a stamp and a path";
inline constexpr std::string_view snapshotName =
    "not a local snapshot's name: give Timeshift's name, snapper's number or the path that "
    "btrfs subvolume list shows";
// Here every local snapshot is a btrfs snapshot that the tool which made it deletes.
inline constexpr std::string_view snapshotFailed =
    "a snapshot is deleted with the tool that made it, such as Timeshift or snapper";
inline constexpr std::string_view unknownCommand = "unknown command";
inline constexpr std::string_view driveHealthUnreadable =
    "the system helper could not read the drive's health";
// Emptying removed less than everything; what stayed is still listed.
inline constexpr std::string_view emptyFailed =
    "the system quarantine could not be emptied completely";
} // namespace Text

// Limits of one exchange.
inline constexpr std::size_t requestLimit = 2'000'000;
inline constexpr std::size_t requestReadPiece = 16'384;
inline constexpr std::size_t maximumPaths = 500;
inline constexpr std::size_t socketPathLimit = 103;

// The helper's answer to deleting the local snapshot of that name, which it leaves to the
// tool that made it: the clause that names that tool and its command; absent when the name
// is no local snapshot's (Timeshift's, snapper's or one of the Time Machine form).
std::optional<std::string> snapshotDeletion(std::string_view name);

using Authorize = std::function<bool(uid_t)>;
using Stop = std::function<bool()>;
using DaemonAction = std::function<void(const std::string&)>;
// The health report of the drive behind "/", as JSON, which the helper finds and asks itself;
// absent when it cannot be read.
using DriveHealth = std::function<std::optional<JSONValue>()>;

// What the helper does to the world outside the file system; tests pass their own.
struct Actions {
    // Stops the service whose unit file is given, before that file is quarantined.
    DaemonAction stopDaemon;
    // Starts it again when the file then could not be moved.
    DaemonAction startDaemon;
    // The startup drive's health; the helper program gives the drive-health check (it lives
    // beside this library), none means "drive-health" is answered as unreadable.
    DriveHealth driveHealth = nullptr;

    // With the tools of the running system.
    static Actions standard();
    // With the tools below a system root: root + "/usr/bin/systemctl" and so on.
    static Actions under(const std::string& root);
};

// Where the service tool lies below a system root.
std::string serviceManagerTool(const std::string& root);

// Root, or a member of "admin", "sudo" or "wheel" (every group of the user is read).
bool isAdministrator(uid_t uid);

// How long an accepted connection may keep the helper waiting for its request or reply.
inline constexpr std::chrono::milliseconds connectionTimeout{10'000};

// Serves one connection after another until `stop` answers true, or, when `stopDescriptor`
// is given (a signalfd of the stop signals), until it becomes readable between two
// connections: 0 then, with the socket file removed; 71 when the socket cannot be set up.
// `root` goes before every system path (empty on a real system).
int serve(
    const std::string& socketPath, const std::string& root,
    const Authorize& authorize = Authorize(&isAdministrator),
    const Stop& stop = [] { return false; }, const Actions& actions = Actions::standard(),
    std::chrono::milliseconds timeout = connectionTimeout, int stopDescriptor = -1);

// Moves each path in order into the system quarantine under `stamp`, reading the installed
// packages' files once for all of them. A service whose unit file may be moved is stopped
// first, and started again when the file then stays. Never throws for one item: a failure is
// that item's refusal.
std::vector<MoveResult> quarantinePaths(const std::vector<std::string>& paths,
                                        const std::string& stamp, const std::string& root,
                                        const Actions& actions);

// The system data's items (SystemData::scan) as `requester` may see them: of the shared
// temporary folders only that user's own entries, and those still in use not removable, as
// the user's own listing shows them (SystemData::asSeenBy).
std::vector<SystemData::Item> systemDataFor(const std::string& root, uid_t requester);

// The response to one decoded request of the user `requester`, whom the connection's peer
// credentials name (never the request): a listing of the system data shows the temporary
// folders' entries as that user sees them. Never throws.
Response handle(const Request& request, const std::string& root, uid_t requester,
                const Actions& actions = Actions::standard());

// Stops the service of a unit file; a missing tool is ignored.
void bootoutDaemon(const std::string& unitPath);
// Starts it again.
void bootstrapDaemon(const std::string& unitPath);

// One exchange with the helper: absent whenever no complete, readable response arrived.
// `timeoutSeconds` bounds connecting, sending and each read (0: no bound).
// `requireRootServer` refuses a server that is not running as root. Never throws.
std::optional<Response> send(const Request& request, const std::string& socketPath,
                             int timeoutSeconds, bool requireRootServer);
// The same at the real socket, where only a helper running as root is believed.
std::optional<Response> send(const Request& request, int timeoutSeconds);

// The helper's answer to "drive-health": the startup drive's report, or, when it answered
// with a refusal, whether that refused this user for not being an administrator.
struct DriveHealthAnswer {
    std::optional<JSONValue> report;
    bool refusedThisUser = false;
};
// Long enough for smartctl's own bound of 15 seconds.
inline constexpr int driveHealthTimeoutSeconds = 20;
// Asks the helper at the socket; absent when none answered.
std::optional<DriveHealthAnswer> askDriveHealth(const std::string& socketPath,
                                                bool requireRootServer);
std::optional<DriveHealthAnswer> askDriveHealth();

bool isInstalled();
std::optional<int> installedVersion();
// The same against another socket, for a helper that runs elsewhere.
std::optional<int> installedVersion(const std::string& socketPath, bool requireRootServer);

// The shell scripts that install and remove the helper, to be run as root through pkexec.
std::string installCommand(const std::string& bundledHelper);
std::string uninstallCommand();
// The helper program beside the running executable, when it is a regular file there.
std::optional<std::string> bundledHelper();

} // namespace orvane::SystemHelperService
