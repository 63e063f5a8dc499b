/*
 * Changes the charge limit and travel mode by rewriting the charge.conf that the root daemon
 * reads. Both setters take the same path: match the user's authorization against the scope of this
 * exact change, audit the start, load the current configuration, alter the fields concerned, write
 * the whole file and audit the result. A refusal or a failed write is audited before the exception
 * leaves. If the start entry throws, the configuration has not been touched yet. The new file
 * replaces the old one by a rename, so a reader finds either the old contents or the new, not a
 * mixture.
 */
#include "OrvaneCharge/ChargeControlError.hpp"
#include "OrvaneCharge/ChargeControlManager.hpp"
#include "OrvaneCore/Text/NumericConversion.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

constexpr std::string_view notAuthorizedDetail = "authorization missing, mismatched or expired";
// In hours; setTravelMode cuts a longer request to this, so 100 hours become 72.
constexpr double maximumTravelHours = 72;

// The code is a parameter because one caller passes EEXIST itself instead of the current errno.
[[noreturn]] void throwFileSystemError(const std::filesystem::path& path, int code) {
    throw std::filesystem::filesystem_error("Could not write the charge configuration", path,
                                            std::error_code(code, std::generic_category()));
}

// The limit as the audit log shows it: 80 gives "80%", 0 gives "no limit".
std::string limitTarget(std::int64_t limit) {
    return limit > 0 ? std::to_string(limit) + "%" : "no limit";
}

// The shortest text that reads back as the same double, with ".0" on whole numbers.
std::string hoursText(double hours) {
    std::string text = fmt::format("{}", hours);
    // Only digits and a minus sign mean that fmt printed a whole number, so 5 becomes "5.0". A
    // text such as "1.5", "1e+20" or "inf" holds another character and stays as it is.
    if (text.find_first_not_of("-0123456789") == std::string::npos) {
        text += ".0";
    }
    return text;
}

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
    // A false result must leave errno describing the failed write, since it is read right after.
    if (!platform::FullIO::write(fd, bytes)) {
        throwFileSystemError(path, errno);
    }
}

} // namespace

// The limit is sanitized first, so the scope names the value that setLimit will store. setLimit
// rebuilds this text to check the authorization, so both sides must form it here.
std::string ChargeControlManager::scope(std::int64_t limit) {
    return "charge-limit:" + std::to_string(ChargeConfig::sanitize(limit));
}

// Whole hours only: 1.5 gives "charge-travel:1".
std::string ChargeControlManager::travelScope(double hours) {
    return "charge-travel:" + std::to_string(saturatingInt64(std::trunc(hours)));
}

// Age is judged by now_, the same clock that sets the end of travel mode.
bool ChargeControlManager::isConfirmed(const UserAuthorization& authorization,
                                       std::string_view scope) const {
    return authorization.isValid(std::string(scope), UserAuthorization::maximumAge, now_());
}

// Used for refusals and final outcomes. Without an audit log nothing is recorded and the change
// goes on.
void ChargeControlManager::audit(std::string_view action, std::string_view target,
                                 AuditOutcome outcome, std::string_view detail,
                                 AuditActor actor) const {
    if (audit_) {
        audit_->record({.actor = actor,
                        .action = std::string(action),
                        .target = std::string(target),
                        .outcome = outcome,
                        .detail = std::string(detail)});
    }
}

// Unlike audit, this uses recordOrThrow and runs before the change, so an exception from the log
// stops the change while nothing has been altered.
void ChargeControlManager::auditStarted(std::string_view action, std::string_view target,
                                        std::string_view detail, bool suggestedByAssistant,
                                        AuditActor actor) const {
    if (audit_) {
        audit_->recordOrThrow({.actor = actor,
                               .action = std::string(action),
                               .target = std::string(target),
                               .outcome = AuditOutcome::started,
                               .detail = std::string(detail),
                               .suggestedByAssistant = suggestedByAssistant});
    }
}

void ChargeControlManager::setLimit(std::int64_t limit, bool dischargeToLimit,
                                    const UserAuthorization& authorization,
                                    AuditActor actor) const {
    const std::int64_t sanitized = ChargeConfig::sanitize(limit);
    if (!isConfirmed(authorization, scope(limit))) {
        audit("charge-limit", std::to_string(sanitized), AuditOutcome::refused, notAuthorizedDetail,
              actor);
        throw ChargeControlError("This change was not confirmed.");
    }
    auditStarted("charge-limit", limitTarget(sanitized),
                 dischargeToLimit ? "discharge to limit enabled" : "",
                 authorization.suggestedByAssistant(), actor);
    // Starting from the stored configuration keeps what this change does not concern, such as a
    // running travel mode when only the limit moves.
    ChargeConfig config = currentConfig();
    config.limit = sanitized;
    if (sanitized > 0) {
        config.dischargeToLimit = dischargeToLimit;
    } else {
        // Without a limit there is nothing to discharge to or to suspend for travel. Both are
        // cleared, since a later limit would otherwise inherit the old travel end.
        config.dischargeToLimit = false;
        config.travelUntil.reset();
    }
    try {
        writeConfig(config);
    } catch (const std::exception& error) {
        // The started entry is already in the log, so the failure is added to close it, and the
        // caller still gets the original exception.
        audit("charge-limit", std::to_string(sanitized), AuditOutcome::failed, error.what(), actor);
        throw;
    }
    audit("charge-limit", limitTarget(sanitized), AuditOutcome::succeeded, "", actor);
}

void ChargeControlManager::setTravelMode(double hours,
                                         const UserAuthorization& authorization) const {
    // The scope is built from the hours as requested, before the cut: a request for 100 hours
    // needs an authorization for "charge-travel:100", although 72 are stored.
    if (!isConfirmed(authorization, travelScope(hours))) {
        audit("charge-travel", hoursText(hours) + "h", AuditOutcome::refused, notAuthorizedDetail);
        throw ChargeControlError("This change was not confirmed.");
    }
    // Zero, negative and NaN hours all fail the comparison and become 0, which switches travel
    // mode off.
    const double effective = hours > 0 ? std::min(hours, maximumTravelHours) : 0;
    // The log shows whole hours, while the stored end keeps the fraction: 1.5 is logged as "1h"
    // but ends 5400 seconds from now.
    const std::string target =
        effective > 0 ? std::to_string(saturatingInt64(std::trunc(effective))) + "h" : "off";
    auditStarted("charge-travel", target, "", false);
    ChargeConfig config = currentConfig();
    if (effective > 0) {
        config.travelUntil = now_().addingSeconds(effective * 3600);
    } else {
        config.travelUntil.reset();
    }
    try {
        writeConfig(config);
    } catch (const std::exception& error) {
        // Recorded as a limit change records it, so the log never shows a change that
        // only started.
        audit("charge-travel", target, AuditOutcome::failed, error.what());
        throw;
    }
    audit("charge-travel", target, AuditOutcome::succeeded, "");
}

// The root daemon reads this file, so it is written only into a folder that belongs to this
// user or to root and that nobody else can write, opened without following links, through a
// fresh temporary file that cannot be a planted link, synced, then renamed into place.
void ChargeControlManager::writeConfig(const ChargeConfig& config) const {
    const auto& folder = paths_.configDirectory;
    std::error_code error;
    // Only the parents are created here. The folder itself is left to mkdir below, which sets its
    // mode explicitly.
    if (folder.has_parent_path()) {
        std::filesystem::create_directories(folder.parent_path(), error);
        if (error) {
            throw std::filesystem::filesystem_error("Could not create the configuration folder",
                                                    folder.parent_path(), error);
        }
    }
    // EEXIST also comes back when the name belongs to a file or a link; the open that follows
    // turns those away.
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        throwFileSystemError(folder, errno);
    }
    // The descriptor pins this one folder, so the checks and the calls relative to it below keep
    // acting on it even if the path is renamed meanwhile. O_NOFOLLOW covers the last path
    // component only.
    platform::FileDescriptor directory(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory) {
        if (errno == ELOOP || errno == ENOTDIR) {
            throw ChargeControlError("Config location is not a directory.");
        }
        throwFileSystemError(folder, errno);
    }
    struct stat folderStatus {};
    if (::fstat(directory.get(), &folderStatus) != 0) {
        throwFileSystemError(folder, errno);
    }
    if (!S_ISDIR(folderStatus.st_mode)) {
        throw ChargeControlError("Config location is not a directory.");
    }
    // Mode 0755 passes, while 0775 fails on the group's write bit. Ownership matters as well,
    // because an owner can change the mode at any time.
    if ((folderStatus.st_uid != ::geteuid() && folderStatus.st_uid != 0) ||
        (folderStatus.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        throw ChargeControlError("Config location is not safe: it must belong to you or to "
                                 "root and be writable by nobody else. Nothing was written.");
    }

    const char* const name = "charge.conf";
    struct stat fileStatus {};
    // A regular file is left for the rename to replace, and a missing one makes fstatat fail and
    // skips this block. Anything else is removed first; a directory in particular would make the
    // rename fail.
    if (::fstatat(directory.get(), name, &fileStatus, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(fileStatus.st_mode)) {
        if (S_ISDIR(fileStatus.st_mode)) {
            std::filesystem::remove_all(folder / name, error);
            if (error) {
                throw std::filesystem::filesystem_error("Could not remove the configuration",
                                                        folder / name, error);
            }
        } else if (::unlinkat(directory.get(), name, 0) != 0) {
            throwFileSystemError(folder / name, errno);
        }
    }

    std::string temporaryName;
    platform::FileDescriptor file;
    // O_EXCL refuses a name that exists, links included. A leftover from an earlier process with
    // the same id therefore only moves the attempt on, from suffix 0 up to 99, while any other
    // error ends the loop at once.
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        temporaryName = fmt::format(".charge.conf.{}.{}", ::getpid(), attempt);
        file.reset(::openat(directory.get(), temporaryName.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!file && errno != EEXIST) {
            throwFileSystemError(folder / temporaryName, errno);
        }
    }
    if (!file) {
        throwFileSystemError(folder / temporaryName, EEXIST);
    }
    // From here on the temporary file exists, so every exception passes through the handler that
    // unlinks it.
    try {
        writeAll(file.get(), config.fileContents(), folder / temporaryName);
        (void)::fchmod(file.get(), 0644); // best effort: readers only need read access
        // The data must reach the disk before the rename; otherwise a crash could leave
        // charge.conf naming a file with missing contents.
        if (::fsync(file.get()) != 0) {
            throwFileSystemError(folder / temporaryName, errno);
        }
        file.reset();
        // Both names lie in the same folder, so the rename replaces the old file in one step.
        if (::renameat(directory.get(), temporaryName.c_str(), directory.get(), name) != 0) {
            throwFileSystemError(folder / name, errno);
        }
    } catch (...) {
        ::unlinkat(directory.get(), temporaryName.c_str(), 0);
        throw;
    }
    (void)::fsync(directory.get());
}

} // namespace orvane
