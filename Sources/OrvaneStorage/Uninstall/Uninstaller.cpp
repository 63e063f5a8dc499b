/*
 * Works out what an uninstall would remove, then carries it out in an order meant to keep
 * quarantined items from being lost. Targets turns user and system places into paths; plan checks
 * which exist and produces sentences, a root command and a list of user paths; perform hands these
 * to the caller's effects. It first refuses on unexplained quarantine items, then runs the root
 * step, settles the user quarantine, removes the user paths, refreshes desktop caches and trashes
 * the application. A failed root step ends it before the user's data is touched, while later
 * removal failures are gathered in the report.
 */
#include "OrvaneStorage/Uninstall/Uninstaller.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Time/LocalTimeText.hpp"
#include "OrvaneStorage/SystemHelper/SystemHelperService.hpp"
#include "OrvaneStorage/SystemQuarantine/SystemQuarantine.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/CommandSearch.hpp"
#include "Platform/PlaceMap.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <stdio.h>
#include <sys/stat.h>
#include <system_error>

namespace orvane::Uninstaller {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view chargeLabelText = "ltd.vorn.kestrin.charged";
// The application's desktop entry, icon and file-type names, as scripts/install-desktop-entry
// installs them.
constexpr std::string_view desktopEntryName = "kestrin-app";

// The place is given by its macOS name and mapped to the Linux one before the root is put in
// front, so a test root never takes part in the mapping.
std::string systemPlace(const std::string& systemRoot, std::string_view macPlace) {
    return systemRoot + platform::PlaceMap::systemPlace(macPlace);
}

// The first Linux place wins; a path the map has no place for is used unchanged.
std::string userPlace(const platform::PlaceMap& places, const std::string& macPath) {
    const auto linux = places.linuxPlaces(macPath);
    return linux.empty() ? macPath : linux.front();
}

using PathUtil::lastComponent;

// Just 1 drops the "s": "1 item", "2 items", "0 items".
std::string counted(std::int64_t count, std::string_view noun) {
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

// The root step's script. Paths come in as arguments only; the system quarantine goes
// through the helper while it is still installed, and the support folder goes only when that
// succeeded, so nothing unhandled is lost. A stopped charge service leaves a limit that the
// kernel holds (the battery's end threshold) in place: the daemon releases it once it no
// longer runs, and when that fails nothing is removed, so the uninstall can be repeated.
constexpr std::string_view rootScript =
    R"(charge_label=$1 charge_unit=$2 charge_daemon=$3 charge_log=$4 support=$5
quarantine_helper=$6 quarantine_verb=$7 helper_label=$8 helper_unit=$9
shift 9
helper_binary=$1 helper_socket=$2 shared=$3
/bin/systemctl disable --now "$charge_label.service" 2>/dev/null || true
if [ -e "$charge_daemon" ] && ! "$charge_daemon" release; then
    echo 'kestrin-charged: releasing the charge limit failed; nothing was removed' >&2
    exit 1
fi
/bin/rm -f -- "$charge_unit" "$charge_daemon" "$charge_log"
if [ -z "$quarantine_verb" ]; then
    /bin/rm -rf -- "$support"
elif [ -n "$quarantine_helper" ] && "$quarantine_helper" "$quarantine_verb" >/dev/null; then
    /bin/rm -rf -- "$support"
else
    /bin/rm -f -- "$support/charge-status.json"
fi
/bin/systemctl disable --now "$helper_label.service" 2>/dev/null || true
/bin/rm -f -- "$helper_unit" "$helper_binary" "$helper_socket"
/bin/rm -rf -- "$shared"
)";

// An exception_ptr cannot be read directly, so it is thrown again to reach its what(). The second
// catch covers effects that throw something other than a std::exception.
std::string describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

// Removes `path` through the effects, recording the outcome.
void removeRecorded(const std::string& path, const Effects& effects, Report& report) {
    // Nothing escapes from here, so one path that cannot be removed does not keep the later ones
    // from being tried.
    try {
        effects.removeItem(path);
        report.removed.push_back(path);
    } catch (...) {
        report.failed[path] = describe(std::current_exception());
    }
}

std::string quarantineFolder(const std::string& dataDir) {
    return dataDir + "/Quarantine";
}

// Whether the quarantine folder of `dataDir` has any entry; a folder that cannot be listed
// counts as holding some.
bool quarantineHoldsEntries(const std::string& dataDir) {
    const std::string quarantine = quarantineFolder(dataDir);
    std::error_code error;
    // The link itself is examined, so a dangling link is not taken for a missing folder. It goes
    // on to the listing, fails there and counts as holding entries.
    if (fs::symlink_status(quarantine, error).type() == fs::file_type::not_found) {
        return false;
    }
    const fs::directory_iterator first(quarantine, error);
    // An iterator equal to the end right after opening means an empty folder. `error` is tested
    // first because a failed open gives the end iterator as well.
    return error || first != fs::directory_iterator();
}

// Moves the quarantine folder of `dataDir` to `keptDir`, or to `keptDir` with " 2", " 3", …
// when that is taken; false, with the reason in `report.failed`, when it could not be moved.
// An empty or missing folder has nothing to keep.
bool keepQuarantine(const std::string& dataDir, const std::string& keptDir, Report& report) {
    const std::string quarantine = quarantineFolder(dataDir);
    if (!quarantineHoldsEntries(dataDir)) {
        return true;
    }
    // The names tried are "Kestrin Quarantine", then "Kestrin Quarantine 2" and so on up to 100.
    int error = ENOENT;
    for (int number = 1; number <= 100; ++number) {
        const std::string candidate =
            number == 1 ? keptDir : keptDir + " " + std::to_string(number);
        // RENAME_NOREPLACE makes the check and the move one step, so a folder that appears under
        // the name in the meantime is not replaced. A separate existence test would leave a gap
        // between the two.
        if (::renameat2(AT_FDCWD, quarantine.c_str(), AT_FDCWD, candidate.c_str(),
                        RENAME_NOREPLACE) == 0) {
            report.keptQuarantine = candidate;
            return true;
        }
        error = errno;
        // Only a taken name is worth another try; a missing permission or a different file system
        // would fail the same way under the next number.
        if (error != EEXIST && error != ENOTEMPTY) {
            break;
        }
    }
    // The items are still in their old place, so the report names that one. The caller must then
    // leave this folder out when it clears the data folder.
    report.keptQuarantine = quarantine;
    report.failed[quarantine] =
        "could not move it to " + keptDir + ": " + std::generic_category().message(error);
    return false;
}

// Removes every entry of `folder` but `kept`.
void removeAllBut(const std::string& folder, const std::string& kept, const Effects& effects,
                  Report& report) {
    std::error_code error;
    // The names are gathered before anything is removed, because changing a folder during the
    // iteration leaves it unspecified which entries the iterator still shows.
    std::vector<std::string> entries;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().filename() != kept) {
            entries.push_back(entry->path().string());
        }
    }
    for (const auto& entry : entries) {
        removeRecorded(entry, effects, report);
    }
}

// Three paths starting with "/q/a" give "such as /q/a (and 2 more)"; one path gives no bracket,
// and an empty list gives no example at all.
std::string unaccountedSentence(const std::vector<std::string>& paths) {
    std::string sentence = "the quarantine holds items its journal does not show";
    if (!paths.empty()) {
        sentence += ", such as " + paths.front();
        if (paths.size() > 1) {
            sentence += " (and " + std::to_string(paths.size() - 1) + " more)";
        }
    }
    return sentence + "; move them out of the quarantine folder, then uninstall again. Nothing "
                      "was changed";
}

} // namespace

// Members are initialised in the order the class declares them, not the order written here.
// `chargeLabel` must stay declared before `chargeDaemon` and `chargePlist`, which are built from
// it. The two members named Plist hold the paths of systemd unit files.
Targets::Targets(std::string userDataDir_, std::string home, std::string /*bundleID*/,
                 std::optional<std::string> appBundle_,
                 std::optional<std::string> bundledSysHelper_, std::string systemRoot)
    : chargeLabel(chargeLabelText),
      chargeDaemon(systemPlace(systemRoot, "/Library/PrivilegedHelperTools") + "/" + chargeLabel),
      chargePlist(systemPlace(systemRoot, "/Library/LaunchDaemons") + "/" + chargeLabel +
                  ".service"),
      chargeLog(systemRoot + "/var/log/kestrin-charged.log"),
      sharedConfigDir(systemPlace(systemRoot, "/Users/Shared/Kestrin")),
      helperLabel(SystemHelperService::label),
      helperBinary(systemRoot + SystemHelperService::installedBinary()),
      helperPlist(systemRoot + SystemHelperService::daemonPlist()),
      helperSocket(systemRoot + SystemHelperService::socketPath()),
      systemSupportDir(systemPlace(systemRoot, "/Library/Application Support/Kestrin")),
      systemQuarantineRoot(systemRoot + SystemData::quarantineRoot()),
      userDataDir(std::move(userDataDir_)), appBundle(std::move(appBundle_)),
      bundledSysHelper(std::move(bundledSysHelper_)),
      keptQuarantineDir(home + "/Kestrin Quarantine") {
    // What the installation script puts in the user's data folder, under the names of the
    // desktop entry the application announces itself by; the system keeps no preference,
    // cache or saved-state files by the bundle identifier here.
    const auto places = platform::PlaceMap::forHome(home);
    // These come from the user's place map and not from `systemRoot`, so a test redirects them
    // through `home`.
    desktopDataDir = userPlace(places, home + "/Library/Application Support");
    applicationSettingsDir = userPlace(places, home + "/Library/Preferences") + "/Kestrin";
    const std::string entry(desktopEntryName);
    userSystemFiles = {
        desktopDataDir + "/applications/" + entry + ".desktop",
        desktopDataDir + "/applications/" + entry + "-archive.desktop",
        desktopDataDir + "/mime/packages/kestrin-archive.xml",
        desktopDataDir + "/icons/hicolor/scalable/apps/" + entry + ".svg",
    };
}

Effects::Effects(std::function<void(const RootCommand&)> runAsRoot_,
                 std::function<UserQuarantineOutcome(QuarantineChoice)> handleUserQuarantine_,
                 std::function<std::int64_t()> deleteKeychainItems_,
                 std::function<void(const std::string&)> removeItem_,
                 std::function<void(const std::string&)> trash_, FileExists fileExists_,
                 std::function<void(const std::string&)> refreshDesktopDatabases_)
    : runAsRoot(std::move(runAsRoot_)), handleUserQuarantine(std::move(handleUserQuarantine_)),
      deleteKeychainItems(std::move(deleteKeychainItems_)), removeItem(std::move(removeItem_)),
      trash(std::move(trash_)), fileExists(std::move(fileExists_)),
      refreshDesktopDatabases(std::move(refreshDesktopDatabases_)) {}

void Effects::defaultRefreshDesktopDatabases(const std::string& dataFolder) {
    // The search path is read once and shared by the three lookups below.
    const std::string searchPath = platform::commandSearchPath();
    const auto refresh = [&](const std::string& tool, std::vector<std::string> arguments,
                             const std::string& needed) {
        const auto program = platform::programOfCommand(tool, searchPath);
        std::error_code missing;
        // `needed` is the folder or file that shows the cache is in use, and it may differ from
        // the argument: the MIME tool is given "mime" but runs only when "mime/packages" exists.
        if (!program || !fs::exists(needed, missing)) {
            return;
        }
        try {
            (void)platform::run(*program, arguments, std::chrono::seconds(60));
        } catch (const std::exception&) {
            // A tool that cannot start leaves its cache as it was; the files are gone anyway.
        }
    };
    const std::string applications = dataFolder + "/applications";
    const std::string mime = dataFolder + "/mime";
    const std::string icons = dataFolder + "/icons/hicolor";
    refresh("update-desktop-database", {applications}, applications);
    refresh("update-mime-database", {mime}, mime + "/packages");
    // Only a theme folder with a cache of its own needs it rebuilt.
    refresh("gtk-update-icon-cache", {"-q", icons}, icons + "/index.theme");
}

void Effects::defaultRemoveItem(const std::string& path) {
    std::error_code error;
    // A path that is already gone is no error for remove_all, so this throws just when something
    // could not be removed.
    fs::remove_all(path, error);
    if (error) {
        throw std::system_error(error, "could not remove " + path);
    }
}

void Effects::defaultTrash(const std::string& path) {
    const auto places = platform::PlaceMap::forRunningUser();
    const auto data = places.linuxPlaces(places.home() + "/.Trash");
    const fs::path trash =
        data.empty() ? fs::path(places.home()) / ".local/share/Trash" : fs::path(data.front());
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
    const std::string name = fs::path(path).filename().string();
    // A taken name gets a number at its end: "Kestrin.app", then "Kestrin.app.1", then
    // "Kestrin.app.2". An error other than a taken name ends the loop by throwing, so it cannot
    // spin on a folder it may not write.
    for (int attempt = 0;; ++attempt) {
        const std::string candidate = attempt == 0 ? name : name + "." + std::to_string(attempt);
        const fs::path info = trash / "info" / (candidate + ".trashinfo");
        // The info file is made exclusively first: it reserves the name in the trash.
        std::FILE* file = std::fopen(info.c_str(), "wx");
        if (file == nullptr) {
            if (errno == EEXIST) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "could not trash " + path);
        }
        const std::string stamp = localTimeText(Date::now(), "%Y-%m-%dT%H:%M:%S");
        std::fprintf(file, "[Trash Info]\nPath=%s\nDeletionDate=%s\n", path.c_str(), stamp.c_str());
        std::fclose(file);
        std::error_code error;
        // This is a plain rename, which cannot cross file systems; such a path fails here and
        // stays where it was.
        fs::rename(path, trash / "files" / candidate, error);
        if (error) {
            // Without this the trash would list an item it does not hold, and the name would stay
            // reserved.
            fs::remove(info);
            throw std::system_error(error, "could not trash " + path);
        }
        return;
    }
}

bool Effects::defaultFileExists(const std::string& path) {
    std::error_code error;
    // The link itself is looked at, so a dangling link counts as existing and still gets removed.
    // A path that cannot be examined counts as absent.
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

DamagedQuarantineManifest::DamagedQuarantineManifest()
    : Error("the system quarantine holds items its list does not show; nothing was changed") {}

UnaccountedQuarantineItems::UnaccountedQuarantineItems(const std::vector<std::string>& paths)
    : Error(unaccountedSentence(paths)) {}

// Changes nothing on disk. Each sentence in `steps` is chosen from the same checks that fill the
// fields perform acts on, so a new kind of target needs both its sentence and its path or
// argument.
Plan plan(const Targets& targets, QuarantineChoice quarantine,
          std::optional<std::int64_t> userQuarantineItems, std::int64_t systemQuarantineItems,
          const FileExists& fileExists) {
    // Either file is enough, so an installation that is half removed still gets its root step.
    const bool chargeInstalled =
        fileExists(targets.chargePlist) || fileExists(targets.chargeDaemon);
    const bool helperInstalled =
        fileExists(targets.helperPlist) || fileExists(targets.helperBinary);
    // The shared configuration folder does not ask for root by itself. When nothing else does, it
    // is removed as a user path further down.
    const bool rootNeeded = chargeInstalled || helperInstalled ||
                            fileExists(targets.systemSupportDir) || fileExists(targets.chargeLog) ||
                            systemQuarantineItems > 0;
    const bool restore = quarantine == QuarantineChoice::restore;

    Plan result;
    result.quarantine = quarantine;
    if (rootNeeded) {
        result.steps.emplace_back(
            "Ask once for an administrator password (for the parts outside your home folder).");
    }
    if (chargeInstalled) {
        result.steps.emplace_back(
            "Stop the charge-limit service and remove it. Charging goes back to normal.");
    }
    if (helperInstalled) {
        result.steps.emplace_back("Remove the system helper.");
    }
    if (systemQuarantineItems > 0) {
        const std::string items = counted(systemQuarantineItems, "system item");
        result.steps.push_back(restore
                                   ? "Put the " + items + " in the system quarantine back where " +
                                         (systemQuarantineItems == 1 ? "it was." : "they were.")
                                   : "Delete the " + items + " in the system quarantine for good.");
    }
    // No count means the journal was unreadable, which is not the same as zero: zero adds no
    // sentence, whereas here the folder itself is asked whether it holds anything.
    if (!userQuarantineItems) {
        if (quarantineHoldsEntries(targets.userDataDir)) {
            result.steps.push_back("Keep the quarantine, whose journal could not be read, in " +
                                   targets.keptQuarantineDir +
                                   "; nothing in it is put back or "
                                   "deleted.");
        }
    } else if (*userQuarantineItems > 0) {
        const std::string items = counted(*userQuarantineItems, "item");
        result.steps.push_back(restore ? "Put the " + items + " in the quarantine back where " +
                                             (*userQuarantineItems == 1 ? "it was." : "they were.")
                                       : "Delete the " + items + " in the quarantine for good.");
    }
    result.steps.emplace_back(
        "Delete Kestrin's data: history, scan index, settings, AI models and the cloud API key.");
    if (std::any_of(targets.userSystemFiles.begin(), targets.userSystemFiles.end(), fileExists)) {
        result.steps.emplace_back("Remove Kestrin from the application menu and the file "
                                  "manager's “Open with” choices: its desktop entries, the "
                                  "archive file type and its icon.");
    }
    if (targets.appBundle) {
        result.steps.push_back("Move " + lastComponent(*targets.appBundle) + " to the Trash.");
    } else if (targets.programFolder) {
        result.steps.push_back("Leave Kestrin's programs in " + *targets.programFolder +
                               "; remove them yourself once Kestrin has quit.");
    }

    // Left unset when root is not needed, and perform then asks for no password.
    if (rootNeeded) {
        result.rootCommand = rootCommand(targets, quarantine, systemQuarantineItems, fileExists);
    }
    // perform compares this count with the folder again, since a count of zero lets the script
    // delete the support folder without calling a helper.
    result.systemQuarantineItems = systemQuarantineItems;
    // The data folder must stay first and is added without a check: perform treats index 0 as the
    // one that may hold the quarantine.
    result.userPaths.push_back(targets.userDataDir);
    if (fileExists(targets.sharedConfigDir)) {
        result.userPaths.push_back(targets.sharedConfigDir);
    }
    if (fileExists(targets.applicationSettingsDir)) {
        result.userPaths.push_back(targets.applicationSettingsDir);
    }
    for (const auto& path : targets.userSystemFiles) {
        if (fileExists(path)) {
            result.userPaths.push_back(path);
            // Set as soon as one desktop file is found, so the caches are left alone when none was
            // installed.
            result.desktopDataDir = targets.desktopDataDir;
        }
    }
    result.appBundle = targets.appBundle;
    result.systemQuarantineRoot = targets.systemQuarantineRoot;
    result.keptQuarantineDir = targets.keptQuarantineDir;
    return result;
}

std::vector<std::string> RootCommand::shellArguments() const {
    // With -c, sh takes the next argument as $0. The name fills that slot, so the first of
    // `arguments` arrives as $1; without it every path would move down by one.
    std::vector<std::string> all{"-c", script, "kestrin-uninstall"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
}

RootCommand rootCommand(const Targets& targets, QuarantineChoice quarantine,
                        std::int64_t systemQuarantineItems, const FileExists& fileExists) {
    // Both stay empty when there are no system items, and the script reads an empty verb as leave
    // to delete the support folder. A verb with an empty helper means that items exist but nothing
    // can handle them, and the script then keeps the folder apart from its status file.
    std::string helper;
    std::string verb;
    if (systemQuarantineItems > 0) {
        verb = quarantine == QuarantineChoice::restore ? "restore-all" : "empty-quarantine";
        if (fileExists(targets.helperBinary)) {
            helper = targets.helperBinary;
        } else if (targets.bundledSysHelper) {
            helper = *targets.bundledSysHelper;
        }
    }
    // The order is a contract with the script, which reads the first nine as $1 to $9, shifts by
    // nine and reads the last three as $1 to $3. `helperBinary` is the tenth and so becomes $1
    // after the shift. An empty helper or verb must still be passed, or the later ones would slip
    // into its place.
    return {std::string(rootScript),
            {targets.chargeLabel, targets.chargePlist, targets.chargeDaemon, targets.chargeLog,
             targets.systemSupportDir, helper, verb, targets.helperLabel, targets.helperPlist,
             targets.helperBinary, targets.helperSocket, targets.sharedConfigDir}};
}

std::optional<std::string> acceptedHelper(const std::string& path, unsigned installingUser) {
    struct stat status {};
    // lstat describes a link itself, so a link fails the regular-file test whatever it points to.
    // Mode 0755 has neither write bit of the mask and passes; 0775 has the group's and is refused.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        (status.st_uid != 0 && status.st_uid != installingUser) ||
        (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return std::nullopt;
    }
    return path;
}

bool systemQuarantineHoldsItems(const std::string& quarantineRoot) {
    // Items are what is not a folder: a batch whose items were all put back may still hold
    // the empty folders of their paths, and holds nothing.
    std::error_code error;
    for (fs::directory_iterator batch(quarantineRoot, error), end; !error && batch != end;
         batch.increment(error)) {
        std::error_code inner;
        // is_directory follows links, so the link test is needed to keep the walk inside the
        // quarantine. Plain files directly in the root, beside the batches, do not count as items.
        if (!batch->is_directory(inner) || batch->is_symlink(inner)) {
            continue;
        }
        for (fs::recursive_directory_iterator entry(batch->path(), inner), last;
             !inner && entry != last; entry.increment(inner)) {
            // A link counts as an item even when it points to a folder, so it is tested before
            // is_directory. A batch with just "Library/Fonts" as empty folders holds nothing; one
            // file or link in it is enough for true.
            if (entry->is_symlink(inner) || !entry->is_directory(inner)) {
                return true;
            }
        }
    }
    return false;
}

Report perform(const Plan& plan, const Effects& effects) {
    // A manifest that lost its entries must never let the root script delete them unchosen.
    if (plan.systemQuarantineItems == 0 && !plan.systemQuarantineRoot.empty() &&
        systemQuarantineHoldsItems(plan.systemQuarantineRoot)) {
        throw DamagedQuarantineManifest();
    }
    // Like the check above, this stands before the first effect, so the message that nothing was
    // changed holds.
    if (!plan.unaccountedUserItems.empty()) {
        throw UnaccountedQuarantineItems(plan.unaccountedUserItems);
    }
    Report report;
    if (plan.rootCommand) {
        try {
            effects.runAsRoot(*plan.rootCommand);
        } catch (...) {
            // A fresh report goes back, with `rootDone` false and no removals, whatever was
            // thrown; the reason is not passed on.
            Report cancelled;
            cancelled.cancelled = true;
            return cancelled;
        }
        report.rootDone = true;
    }

    // This must come before the removals below, since the items and their journal lie in the data
    // folder that goes first. The same count lands in `restored` or `deleted`, depending on the
    // choice.
    auto outcome = effects.handleUserQuarantine(plan.quarantine);
    (plan.quarantine == QuarantineChoice::restore ? report.restored : report.deleted) =
        outcome.done;
    report.notRestored = std::move(outcome.failed);
    report.whyNotRestored = std::move(outcome.reasons);
    report.quarantineUnread = outcome.unread;
    report.keychainItemsRemoved = effects.deleteKeychainItems();

    for (std::size_t index = 0; index < plan.userPaths.size(); ++index) {
        const std::string& path = plan.userPaths[index];
        // The root script may already have removed the shared folder, so existence is asked again
        // here and not taken from the plan.
        if (!effects.fileExists(path)) {
            continue;
        }
        // The order of the tests matters: keepQuarantine moves the folder as a side effect, so it
        // is called for the data folder alone and just when items are left over or the journal was
        // unread. When it returns true, the whole data folder can go below; when false, everything
        // but the quarantine goes.
        if (index == 0 && (!report.notRestored.empty() || report.quarantineUnread) &&
            !keepQuarantine(path, plan.keptQuarantineDir, report)) {
            removeAllBut(path, "Quarantine", effects, report);
            continue;
        }
        removeRecorded(path, effects, report);
    }

    if (plan.desktopDataDir) {
        try {
            effects.refreshDesktopDatabases(*plan.desktopDataDir);
        } catch (const std::exception&) {
            // Stale caches only name files that are gone; the desktop drops them on its own.
        }
    }

    // The application goes last, after the data. Just a name ending in ".app" is moved, and a
    // failure to move it is recorded like a failed removal.
    if (plan.appBundle && plan.appBundle->ends_with(".app") &&
        effects.fileExists(*plan.appBundle)) {
        try {
            effects.trash(*plan.appBundle);
            report.trashedApp = plan.appBundle;
        } catch (...) {
            report.failed[*plan.appBundle] = describe(std::current_exception());
        }
    }
    return report;
}

} // namespace orvane::Uninstaller
