#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orvane {

// Where the current user's data lives: one folder, and every file and folder in it that
// the shared core names. A plain value; everything is derived from root on each access.
struct AppPaths {
    std::filesystem::path root;

    // What the standard location is computed from, injectable so that tests need not
    // touch the process environment.
    struct UserDirectoryLookup {
        // The value of an environment variable, or nothing when it is not set.
        std::function<std::optional<std::string>(const std::string& name)> environment;
        // The home folder of the account database's entry for the current user.
        std::function<std::optional<std::string>()> accountHome;
        // Whether this process runs as root while `folder` (the nearest part of it that
        // exists) belongs to another account, as under "sudo -E"; empty: never.
        std::function<bool(const std::filesystem::path& folder)> isAnotherAccountsAsRoot;

        static UserDirectoryLookup system();
    };

    AppPaths() = default;
    explicit AppPaths(std::filesystem::path root) : root(std::move(root)) {}

    // The user's data folder ($XDG_DATA_HOME when it is an absolute path, otherwise
    // ~/.local/share) with "Kestrin" appended. Root whose environment names another account's
    // folder keeps its own (the account home's), so that no file of root's lands in that
    // account's data folder and locks its owner out. Computed on each call; never fails.
    // The standard location has the links on the way to it resolved (as far as it exists);
    // one from a lookup is as the lookup gives it.
    static AppPaths defaultPaths();
    static AppPaths defaultPaths(const UserDirectoryLookup& lookup);

    std::filesystem::path database() const { return root / "orvane.sqlite"; }
    std::filesystem::path storageIndex() const { return root / "storage-index.sqlite"; }
    std::filesystem::path quarantine() const { return root / "Quarantine"; }
    std::filesystem::path models() const { return root / "Models"; }
    std::filesystem::path rulePacks() const { return root / "RulePacks"; }
    std::filesystem::path policyState() const { return root / "active-policies.json"; }
    std::filesystem::path diagnostics() const { return root / "Diagnostics"; }

    // Creates root, quarantine, models, rulePacks and diagnostics in that order, with any
    // missing parents; existing folders are fine. The first folder that cannot be created
    // throws a DataFolderError naming it, and the later ones are not attempted (see
    // QuarantineFolders.hpp for the data folder and quarantine alone).
    // Once all exist, root is made owner-only (0700) on every call; failing that is ignored,
    // since the folder is usable either way.
    void ensure() const;
    // Makes the data folder alone (mode 0700, missing parents with default modes); what
    // exists is left as it is. Throws the file system's error.
    void ensureRoot() const;

    friend bool operator==(const AppPaths&, const AppPaths&) = default;
};

} // namespace orvane
