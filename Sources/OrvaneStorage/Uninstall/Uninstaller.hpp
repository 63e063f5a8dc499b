#pragma once

#include "OrvaneCore/Error.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Removes the product itself: both root services with their files, the system support
// folder with the system quarantine, the shared configuration, the user's data and the
// per-user files kept for the application, and last the application, which goes to the
// trash. `plan` looks and describes; `perform` carries a plan out through effects its caller
// supplies, so that everything needing root happens in one script (one password prompt).
//
// Here the launch daemons are systemd services, booted out with systemctl, and every
// system place is the Linux one; `systemRoot` is put before each of them (empty on a real
// system) so that tests work in a temporary folder.
namespace orvane::Uninstaller {

enum class QuarantineChoice { restore, delete_ };

inline constexpr EnumText::Table<QuarantineChoice, 2> quarantineChoiceTexts{{
    {QuarantineChoice::restore, "restore"},
    {QuarantineChoice::delete_, "delete"},
}};

constexpr std::string_view rawValue(QuarantineChoice choice) {
    return EnumText::text(quarantineChoiceTexts, choice);
}

constexpr std::optional<QuarantineChoice> quarantineChoice(std::string_view text) {
    return EnumText::find(quarantineChoiceTexts, text);
}

inline JSONValue toJSON(QuarantineChoice choice) {
    return JSONValue(rawValue(choice));
}

inline QuarantineChoice fromJSON(const JSONValue& value, std::type_identity<QuarantineChoice>) {
    return EnumText::decode(quarantineChoiceTexts, value, "quarantine choice");
}

struct Targets {
    Targets(std::string userDataDir, std::string home, std::string bundleID,
            std::optional<std::string> appBundle, std::optional<std::string> bundledSysHelper,
            std::string systemRoot = "");

    std::string chargeLabel;
    std::string chargeDaemon;
    std::string chargePlist;
    std::string chargeLog;
    std::string sharedConfigDir;
    std::string helperLabel;
    std::string helperBinary;
    std::string helperPlist;
    std::string helperSocket;
    std::string systemSupportDir;
    std::string systemQuarantineRoot;
    std::string userDataDir;
    // What the application's installation put into the home folder here: its two desktop
    // entries (the application and "Archive with Kestrin"), the archive file type and the
    // icon, in the user's data folder.
    std::vector<std::string> userSystemFiles;
    // The user's data folder ($XDG_DATA_HOME), whose desktop-entry, file-type and icon
    // caches are brought up to date once those files are gone.
    std::string desktopDataDir;
    // The desktop application's own settings (window places, the appearance chosen), which Qt
    // keeps in the user's configuration folder under the application's name.
    std::string applicationSettingsDir;
    std::optional<std::string> appBundle;
    // The folder of the running program when it is no bundle that could go to the trash; the
    // uninstall leaves the programs there, and the plan says so. Callers set it.
    std::optional<std::string> programFolder;
    // The system helper beside the front end, already accepted by `acceptedHelper`. The root
    // step runs it only when the installed helper is missing.
    std::optional<std::string> bundledSysHelper;
    // Where items that could not be put back are moved, visible in the home folder, before
    // the data folder goes.
    std::string keptQuarantineDir;

    friend bool operator==(const Targets&, const Targets&) = default;
};

// The root step: a fixed script for /bin/sh and the arguments it reads as $1, $2, …; no path
// is ever part of the script's text, so no path can change what the script does.
struct RootCommand {
    std::string script;
    std::vector<std::string> arguments;

    // The arguments of /bin/sh that run it: "-c", the script, its name, then `arguments`.
    std::vector<std::string> shellArguments() const;

    friend bool operator==(const RootCommand&, const RootCommand&) = default;
};

struct Plan {
    QuarantineChoice quarantine = QuarantineChoice::restore;
    std::vector<std::string> steps;
    std::optional<RootCommand> rootCommand;
    std::int64_t systemQuarantineItems = 0;
    std::vector<std::string> userPaths;
    std::optional<std::string> appBundle;
    // The system quarantine folder, looked at again by `perform` before anything is done.
    std::string systemQuarantineRoot;
    // Entries of the user quarantine folder that no item the quarantine handler acts on
    // accounts for; the caller fills this in, and `perform` refuses while any is there, since
    // removing the data folder would delete them unseen.
    std::vector<std::string> unaccountedUserItems;
    std::string keptQuarantineDir;
    // The data folder whose desktop caches are refreshed after the user paths go, when any of
    // the installed desktop files was there.
    std::optional<std::string> desktopDataDir;

    friend bool operator==(const Plan&, const Plan&) = default;
};

struct UserQuarantineOutcome {
    std::int64_t done = 0;
    std::vector<std::string> failed = {};
    // Why each of `failed` was not done, by its path, where it is known.
    std::map<std::string, std::string> reasons = {};
    // The journal could not be read: nothing was put back or deleted, and the quarantine
    // folder is kept whole.
    bool unread = false;
};

using FileExists = std::function<bool(const std::string&)>;

// The side effects, safe to call from any thread. `runAsRoot`, `removeItem` and `trash`
// fail by throwing; the exception's what() is the reason shown.
struct Effects {
    Effects(std::function<void(const RootCommand&)> runAsRoot,
            std::function<UserQuarantineOutcome(QuarantineChoice)> handleUserQuarantine,
            std::function<std::int64_t()> deleteKeychainItems,
            std::function<void(const std::string&)> removeItem = defaultRemoveItem,
            std::function<void(const std::string&)> trash = defaultTrash,
            FileExists fileExists = defaultFileExists,
            std::function<void(const std::string&)> refreshDesktopDatabases =
                defaultRefreshDesktopDatabases);

    std::function<void(const RootCommand&)> runAsRoot;
    std::function<UserQuarantineOutcome(QuarantineChoice)> handleUserQuarantine;
    std::function<std::int64_t()> deleteKeychainItems;
    std::function<void(const std::string&)> removeItem;
    std::function<void(const std::string&)> trash;
    FileExists fileExists;
    // Brings the application menu's and the file manager's caches of one data folder up to
    // date, so that neither offers the removed application any more.
    std::function<void(const std::string&)> refreshDesktopDatabases;

    static void defaultRemoveItem(const std::string& path);
    // Moves into the freedesktop trash of the home folder ($XDG_DATA_HOME/Trash).
    static void defaultTrash(const std::string& path);
    static bool defaultFileExists(const std::string& path);
    // Runs update-desktop-database, update-mime-database and gtk-update-icon-cache on the
    // folder's caches, each where the tool is installed and the cache's folder exists; a
    // tool that is missing or fails changes nothing.
    static void defaultRefreshDesktopDatabases(const std::string& dataFolder);
};

struct Report {
    bool cancelled = false;
    bool rootDone = false;
    std::int64_t restored = 0;
    std::int64_t deleted = 0;
    std::vector<std::string> notRestored;
    // Why each of `notRestored` could not go back, by its path, where it is known.
    std::map<std::string, std::string> whyNotRestored;
    std::vector<std::string> removed;
    std::map<std::string, std::string> failed;
    std::int64_t keychainItemsRemoved = 0;
    std::optional<std::string> trashedApp;
    // The folder that keeps the items that could not be put back, when there were any.
    std::optional<std::string> keptQuarantine;
    // The quarantine's journal could not be read, so its folder was kept as it was.
    bool quarantineUnread = false;

    friend bool operator==(const Report&, const Report&) = default;
};

// The system quarantine folder holds items that its manifest does not account for; nothing
// was changed.
class DamagedQuarantineManifest : public Error {
public:
    DamagedQuarantineManifest();
};

// The user quarantine folder holds entries its journal does not account for; nothing was
// changed. The sentence names the first of them and how many more there are.
class UnaccountedQuarantineItems : public Error {
public:
    explicit UnaccountedQuarantineItems(const std::vector<std::string>& paths);
};

// `userQuarantineItems` is none when the journal cannot be read; the plan then says that the
// quarantine folder, when it holds anything, is kept in `keptQuarantineDir`.
Plan plan(const Targets& targets, QuarantineChoice quarantine,
          std::optional<std::int64_t> userQuarantineItems, std::int64_t systemQuarantineItems,
          const FileExists& fileExists = Effects::defaultFileExists);

// The system quarantine is handled by the installed helper, or by the bundled one when the
// installed one is missing; with neither it is kept.
RootCommand rootCommand(const Targets& targets, QuarantineChoice quarantine,
                        std::int64_t systemQuarantineItems,
                        const FileExists& fileExists = Effects::defaultFileExists);

// `path` when it is a regular file (not a link) owned by root or by `installingUser` that
// neither its group nor others may write; none otherwise. Only such a helper is run as root.
std::optional<std::string> acceptedHelper(const std::string& path, unsigned installingUser);

// Whether the system quarantine folder holds any quarantined item (anything but a folder in
// a stamp folder), whatever its manifest says.
bool systemQuarantineHoldsItems(const std::string& quarantineRoot);

// Contract: items that could not be put back are moved, with the quarantine folder, to a new
// visible folder (`keptQuarantineDir`, numbered when taken) before the data folder is removed,
// and so is a quarantine whose journal could not be read (`quarantineUnread`);
// should that move fail, the data folder keeps its quarantine folder and loses the rest. When
// the plan says the system quarantine is empty but its folder holds items,
// throws DamagedQuarantineManifest, and when it lists unaccounted user quarantine entries,
// UnaccountedQuarantineItems, before any effect is called. When `runAsRoot` fails,
// returns a cancelled report and calls nothing else. Otherwise every step runs; removal
// failures are listed, never thrown.
Report perform(const Plan& plan, const Effects& effects);

} // namespace orvane::Uninstaller
