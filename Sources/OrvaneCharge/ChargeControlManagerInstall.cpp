/*
 * Installs and removes the charge daemon as a systemd service by building shell scripts and
 * running them as administrator. install works through its refusals in order: authorization,
 * supported hardware, another limiter, unverified hardware without the opt-in, and a daemon file
 * that does not have the recorded SHA-256. Only then does it audit the start and run the script,
 * which checks the digest of the copied file once more. uninstall needs an authorization of its
 * own, and its script has the daemon release the charge limit before it deletes files. Both audit
 * refusals, failures and the final result.
 */
#include "OrvaneCharge/ChargeControlError.hpp"
#include "OrvaneCharge/ChargeControlManager.hpp"

#include <array>
#include <fmt/format.h>
#include <fstream>
#include <memory>
#include <openssl/evp.h>
#include <unistd.h>

namespace orvane {

namespace {

constexpr std::string_view notAuthorizedDetail = "authorization missing, mismatched or expired";
constexpr std::string_view installAction = "charge-daemon-install";
constexpr std::string_view uninstallAction = "charge-daemon-uninstall";
// The removal script's own word for a release that did not succeed.
constexpr std::string_view releaseFailedMarker =
    "kestrin-charged: releasing the charge limit failed";

// systemctl finds the unit by this name, so the file name in launchDaemonPlist must be the same,
// as it is in ChargeControlPaths::standard.
std::string unitName() {
    return std::string(ChargeControlPaths::label) + ".service";
}

// Single quotes for the shell, each inner quote written as '\''.
std::string q(const std::string& text) {
    // The text it's becomes 'it'\''s': close the quotes, add an escaped quote, open them again.
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// One argument of a unit's command line: double quotes with C escapes, and systemd's
// specifier and variable signs doubled so that a path is taken literally.
std::string unitArgument(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // Quotes and backslashes get a backslash in front, percent and dollar signs are written
        // twice: a%b becomes "a%%b".
        if (c == '"' || c == '\\') {
            quoted += '\\';
        } else if (c == '%' || c == '$') {
            quoted += c;
        }
        quoted += c;
    }
    return quoted + "\"";
}

// Gives the digest as lower-case hex, the form in which daemonDigest is recorded, since the two
// are compared as text. A failure to open, read or finish gives nullopt, which install treats as a
// mismatch.
std::optional<std::string> sha256Hex(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return std::nullopt;
    }
    std::array<char, 64 * 1024> buffer{};
    // The last, short read sets the stream's fail state but still delivers bytes, hence the gcount
    // test. A file of 100000 bytes is hashed as 65536 and then 34464, and the next read of 0 ends
    // the loop.
    while (file.read(buffer.data(), buffer.size()) || file.gcount() > 0) {
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(file.gcount()));
    }
    // Reaching the end is normal, so only a real read error counts here; without this test a
    // partly read file would yield a digest.
    if (file.bad()) {
        return std::nullopt;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
        return std::nullopt;
    }
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // Two digits per byte with a leading zero, so 10 is written "0a".
        hex += fmt::format("{:02x}", digest[i]);
    }
    return hex;
}

} // namespace

// Despite its name this builds the text of a systemd unit. The daemon's path goes through
// unitArgument because systemd would otherwise split it at spaces and expand its percent and
// dollar signs.
std::string ChargeControlManager::launchdPlistXML() const {
    return "[Unit]\n"
           "Description=Kestrin charge limit service\n"
           "\n"
           "[Service]\n"
           "ExecStart=" +
           unitArgument(paths_.installedDaemon.string()) +
           "\n"
           "Restart=always\n"
           "StandardOutput=null\n"
           "StandardError=append:" +
           paths_.logFile.string() +
           "\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

std::string ChargeControlManager::expectedDaemonDigest() const {
    // No digest matches an empty text, so without a recorded one the script refuses.
    return settings_.daemonDigest.value_or("");
}

std::string ChargeControlManager::installCommand() const {
    return installScript(expectedDaemonDigest());
}

// The order of the commands matters. The old service stops before its executable is replaced, the
// digest is checked before a unit can start the copy, and daemon-reload comes before enable so
// that systemd knows the new unit.
std::string ChargeControlManager::installScript(const std::string& digest) const {
    const std::string installed = paths_.installedDaemon.string();
    const std::string unit = paths_.launchDaemonPlist.string();
    // The user and group ids are filled in by the calling process, because inside the script they
    // would be root's. sha256sum reading from standard input prints the digest, two spaces and a
    // dash, so the same ending is added to the expected text.
    const std::array<std::string, 11> commands{
        "set -e",
        "systemctl disable --now " + unitName() + " 2>/dev/null || true",
        "mkdir -p " + q(paths_.installedDaemon.parent_path().string()) + " " +
            q(paths_.statusFile.parent_path().string()),
        // The configuration folder belongs to the installing user and nobody else may write
        // it, since the root daemon obeys what lies there.
        fmt::format("install -d -o {} -g {} -m 755 ", ::getuid(), ::getgid()) +
            q(paths_.configDirectory.string()),
        "install -o root -g root -m 755 " + q(paths_.bundledDaemon.string()) + " " + q(installed),
        // The copy root will run must be the daemon that was built, not one swapped in since.
        "[ \"$(sha256sum < " + q(installed) + ")\" = " + q(digest + "  -") + " ] || { rm -f " +
            q(installed) +
            "; echo 'kestrin-charged: the copied daemon does not match its recorded digest' "
            ">&2; exit 1; }",
        "printf '%s' " + q(launchdPlistXML()) + " > " + q(unit),
        "chown root:root " + q(unit),
        "chmod 644 " + q(unit),
        "systemctl daemon-reload",
        "systemctl enable --now " + unitName(),
    };
    std::string script;
    for (const auto& command : commands) {
        // Joined by semicolons, the commands depend on the leading "set -e" to stop at the first
        // failure. A command that may fail, such as disabling a service that does not exist, needs
        // its own "|| true".
        script += (script.empty() ? "" : "; ") + command;
    }
    return script;
}

// The service is stopped first, so that it cannot apply the limit again while the release runs. If
// the installed daemon is already gone the release is skipped, and rm -f accepts missing files, so
// the script can be run again after a partial removal.
std::string ChargeControlManager::uninstallCommand() const {
    const std::string installed = paths_.installedDaemon.string();
    const std::string nativeLimit = (paths_.statusFile.parent_path() / "native-limit").string();
    return "systemctl disable --now " + unitName() + " 2>/dev/null || true; " +
           // A release that fails leaves the files in place, so the removal can be repeated.
           "if [ -e " + q(installed) + " ] && ! " + q(installed) +
           " release 2>/dev/null; then echo '" + std::string(releaseFailedMarker) +
           "' >&2; exit 1; fi; " + "rm -f " + q(paths_.launchDaemonPlist.string()) + " " +
           q(installed) + " " + q(paths_.statusFile.string()) + " " + q(nativeLimit);
}

void ChargeControlManager::install(bool allowUnverifiedHardware,
                                   const UserAuthorization& authorization) const {
    const std::string target(ChargeControlPaths::label);
    // Checked before state(), so an unconfirmed request does not even start the probe.
    if (!isConfirmed(authorization, installScope)) {
        audit(installAction, target, AuditOutcome::refused, notAuthorizedDetail);
        throw ChargeControlError("Installation was not confirmed.");
    }
    // Read afresh rather than taken from the caller, since the hardware and any other limiter must
    // be judged at the moment of installing.
    const ChargeControlState current = state();
    if (const auto* unsupported = std::get_if<ChargeControlState::Unsupported>(&current.value)) {
        audit(installAction, target, AuditOutcome::refused, unsupported->reason);
        throw ChargeControlError(unsupported->reason);
    }
    if (const auto* conflict = std::get_if<ChargeControlState::Conflict>(&current.value)) {
        audit(installAction, target, AuditOutcome::refused, conflict->limiter + " is installed");
        throw ChargeControlError(conflict->limiter +
                                 " already controls charging on this computer. Remove it first; "
                                 "two limiters would fight over the same controller register.");
    }
    // Unsupported and Conflict, the two states without a verification, have thrown by now.
    // Verified models and the built-in limit pass without the opt-in; only unverified keys need
    // it.
    const auto* verification = current.verification();
    if (verification != nullptr &&
        std::holds_alternative<ChargeHardwareVerification::KeysPresentUnverified>(
            verification->value) &&
        !allowUnverifiedHardware) {
        audit(installAction, target, AuditOutcome::refused,
              "hardware not verified, opt-in missing");
        throw ChargeControlError("Charge control has not been verified on this computer model. "
                                 "Enable the experimental opt-in to install it anyway.");
    }
    // The daemon becomes a root service: only the one this build made may. The script checks
    // the copy again, so a file swapped in after this check is refused there.
    const auto bundled = sha256Hex(paths_.bundledDaemon);
    // Refuses in three cases: no digest was recorded, the file could not be hashed, or the two
    // digests differ. The first two tests also guard the dereferences in the third.
    if (!settings_.daemonDigest || !bundled || *bundled != *settings_.daemonDigest) {
        audit(installAction, target, AuditOutcome::refused,
              "the bundled daemon does not match the digest recorded at build time");
        throw ChargeControlError(
            "The charge daemon beside Kestrin is not the one this build made, so it was not "
            "installed. Reinstall Kestrin and try again.");
    }
    auditStarted(installAction, target, "", false);
    try {
        runner_->runAsAdministrator(installCommand(),
                                    "Kestrin wants to install its charge-limit service. It runs "
                                    "as root to pause charging at your chosen level.");
    } catch (const std::exception& error) {
        audit(installAction, target, AuditOutcome::failed, error.what());
        throw;
    }
    audit(installAction, target, AuditOutcome::succeeded, "");
}

// The state is not consulted here, so the service can be removed even where charge control is
// unsupported or in conflict.
void ChargeControlManager::uninstall(const UserAuthorization& authorization) const {
    const std::string target(ChargeControlPaths::label);
    if (!isConfirmed(authorization, uninstallScope)) {
        audit(uninstallAction, target, AuditOutcome::refused, notAuthorizedDetail);
        throw ChargeControlError("Removal was not confirmed.");
    }
    auditStarted(uninstallAction, target, "", false);
    try {
        runner_->runAsAdministrator(uninstallCommand(), "Kestrin wants to remove its charge-limit "
                                                        "service. Normal charging is restored.");
    } catch (const std::exception& error) {
        audit(uninstallAction, target, AuditOutcome::failed, error.what());
        // The script writes the marker to standard error, so this works only if the runner puts
        // that output into its exception's message. Other failures are passed on unchanged.
        if (std::string_view(error.what()).find(releaseFailedMarker) != std::string_view::npos) {
            throw ChargeControlError(
                "The charge-limit service was stopped, but it could not release the charge "
                "limit, so charging may still be held. Its files were kept; try the removal "
                "again.");
        }
        throw;
    }
    // Done after the script has succeeded, when the daemon that read this file is gone. A leftover
    // file is therefore no reason to report the removal as failed.
    std::error_code ignored;
    std::filesystem::remove(paths_.configFile(), ignored);
    audit(uninstallAction, target, AuditOutcome::reverted, "normal charging restored");
}

} // namespace orvane
