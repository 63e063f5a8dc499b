#pragma once

#include "OrvaneStorage/Inventory/AppInstallationOf.hpp"
#include "OrvaneStorage/Inventory/InstalledApp.hpp"
#include "OrvaneStorage/Inventory/OwnershipGraph.hpp"
#include "OrvaneStorage/Inventory/SignatureReader.hpp"
#include "Platform/PlaceMap.hpp"
#include "Platform/PropertyList.hpp"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::platform {
struct DesktopEntry;
}

namespace orvane {

// One searched application folder, flagged as system or not.
struct AppInventoryDirectory {
    std::string path;
    bool isSystem = false;
    friend bool operator==(const AppInventoryDirectory&, const AppInventoryDirectory&) = default;
};

// What an inventory is built with; every field left out takes its default.
struct AppInventoryOptions {
    // Folders of application bundles, searched as bundle folders. This system has none: its
    // installed applications are the desktop entries of the place map's application folders
    // (below), so nothing gives none.
    std::optional<std::vector<AppInventoryDirectory>> applicationDirectories;
    // A library folder of bundle shape (a fixture, a mounted disk), read beside the home's
    // places of its areas; nothing reads only those places.
    std::optional<std::string> userLibrary;
    // The machine-wide library: "/Library" stands for this machine's own, whose start-up
    // items are its Linux places; any other folder is read as a library of bundle shape.
    std::optional<std::string> systemLibrary = "/Library";
    bool readContainerMetadata = false;
    bool examineSignatures = true;
    // The folders of desktop entries; nothing gives this system's own (see the source).
    std::optional<std::vector<std::string>> desktopEntryDirectories;
    // Where an entry that is a symbolic link may lead; nothing gives the flatpak
    // installations, /usr, /opt, the snap folder and the user's data folder.
    std::optional<std::vector<std::string>> desktopEntryLinkRoots;
    // Nothing gives the platform's reader.
    std::shared_ptr<const SignatureReader> signatures;
    // The package manager's status file, which names the removed packages whose settings it
    // keeps; nothing gives /var/lib/dpkg/status.
    std::optional<std::string> packageStatus;
    // The system root whose package manager's file lists tell which entries and programs a
    // package installed ("" for this system).
    std::string packageRoot;
};

// Lists the installed applications and builds the ownership graph from them. A plain value:
// it holds only its configuration, reads the file system afresh on every call and reports no
// errors (what cannot be read counts as absent). Any thread may call it.
//
// Installed applications are the bundles of the application folders, read as property-list
// bundles, and here also the desktop entries of the Linux application folders.
class AppInventory {
public:
    using ApplicationDirectory = AppInventoryDirectory;
    using Options = AppInventoryOptions;

    explicit AppInventory(std::string home, Options options = {});

    const std::vector<ApplicationDirectory>& applicationDirectories() const {
        return applicationDirectories_;
    }
    const std::string& home() const { return home_; }
    // Where this home's macOS places are here.
    const platform::PlaceMap& places() const { return places_; }
    const std::optional<std::string>& userLibrary() const { return userLibrary_; }
    const std::optional<std::string>& systemLibrary() const { return systemLibrary_; }
    bool readContainerMetadata() const { return readContainerMetadata_; }
    bool examineSignatures() const { return examineSignatures_; }
    const std::vector<std::string>& desktopEntryDirectories() const {
        return desktopEntryDirectories_;
    }
    const std::vector<std::string>& desktopEntryLinkRoots() const { return desktopEntryLinkRoots_; }
    const std::string& packageStatus() const { return packageStatus_; }
    const std::string& packageRoot() const { return packageRoot_; }

    // The bundles of the application folders in search order, then the desktop entries: the
    // first entry of each desktop-file id in the folders' order (user, user flatpak, system
    // flatpak, system), so that an override or a hidden entry of the user's replaces the
    // system's.
    std::vector<InstalledApp> installedApps() const;
    // The application of the bundle at `at`, or nothing without a usable identifier.
    std::optional<InstalledApp> readApp(const std::string& at, bool isSystem) const;
    // The application a desktop entry installs, with what installed it (see
    // appInstallationOf), or nothing for one that installs none (a
    // link, a hidden entry, one whose TryExec program is missing, or a symbolic link that
    // leads out of the link roots). The identifier is `id`, by default the file name
    // without ".desktop"; an entry in a subfolder of an entry folder has the folders in
    // front, joined by "-" ("kde4/kate.desktop" is "kde4-kate").
    std::optional<InstalledApp> readDesktopEntry(const std::string& path,
                                                 std::optional<std::string> id = {}) const;

    // The ".app" bundles below `in`, at most `depth` levels down, in name order.
    static std::vector<std::string> appBundles(const std::string& in, int depth);
    // The bundle's information property list: the first of "Contents/Info.plist",
    // "Info.plist" and "Resources/Info.plist" that is a dictionary.
    static std::optional<platform::PropertyListValue::Dictionary>
    infoPlist(const std::string& bundlePath);

    // Identifier and maker-folder tests.
    static bool looksLikeBundleID(std::string_view text);
    static const std::set<std::string, std::less<>>& vendorStopWords();
    static std::optional<std::vector<InstalledApp>>
    vendorApps(std::string_view folder, const std::vector<InstalledApp>& apps);
    static std::optional<std::string> containerIdentifier(const std::string& containerPath);

    // The graph of installedApps(), or of `apps`; never fails.
    OwnershipGraph buildGraph() const;
    OwnershipGraph buildGraph(const std::vector<InstalledApp>& apps) const;

private:
    std::optional<InstalledApp> appOfEntry(const platform::DesktopEntry& entry,
                                           const std::string& path, std::optional<std::string> id,
                                           const PackageOwner& owner) const;
    // The owners of what `ask` asks about: `ask` is called once with an owner that knows
    // none, so that it asks about every path it could, and the package lists are then read
    // for those paths alone, one list at a time.
    PackageOwner ownersFor(const std::function<void(const PackageOwner&)>& ask) const;

    std::string home_;
    platform::PlaceMap places_;
    std::vector<ApplicationDirectory> applicationDirectories_;
    std::optional<std::string> userLibrary_;
    std::optional<std::string> systemLibrary_;
    bool readContainerMetadata_;
    bool examineSignatures_;
    std::vector<std::string> desktopEntryDirectories_;
    std::vector<std::string> desktopEntryLinkRoots_;
    std::shared_ptr<const SignatureReader> signatures_;
    std::string packageStatus_;
    std::string packageRoot_;
};

} // namespace orvane
