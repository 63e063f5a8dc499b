/*
 * Builds the Applications screen's tabs over invented data, each time on a fresh screen model. The
 * data goes in first: desktop entries are written into the model's home, then the ownership graph,
 * sizes and ages are injected, and for the start-up tab its items too. Only then are the view's
 * operations made, because they capture the graph and sizes as they stand at that moment. Each
 * builder finally picks a tab or an application and hands the view to the host, which is returned
 * as the widget.
 */
#include "OrvaneApp/Screens/ApplicationsScreens.hpp"

#include "OrvaneApp/Model/Apps/AppsStateInjection.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsInjection.hpp"
#include "OrvaneApp/Screens/LongNames.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/Applications/ApplicationsView.hpp"

#include <filesystem>
#include <fstream>

namespace orvane::screens {

namespace {

// An installed application whose desktop entry exists in the model's home, so that the list,
// which shows only what is still on disk, shows it; its icon is one of the installed theme's.
InstalledApp installed(const std::string& home, const std::string& id, const std::string& name,
                       std::optional<std::string> version, const std::string& icon,
                       std::optional<AppInstallation> installation) {
    // Each call may find the folder already there from an earlier application; create_directories
    // then does nothing.
    const auto folder = std::filesystem::path(home) / ".local/share/applications";
    std::filesystem::create_directories(folder);
    const auto path = folder / (id + ".desktop");
    // The stream is a temporary, closed at the end of this statement, so the entry is complete on
    // disk before the application is described.
    std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << name << "\nIcon=" << icon
                        << "\n";
    InstalledApp app;
    app.installation = std::move(installation);
    app.bundleID = id;
    app.name = name;
    app.version = std::move(version);
    app.path = path.string();
    // Valid is only the starting point; hostWithApplications lowers it to unsigned for some
    // applications afterwards.
    app.signature.status = SignatureStatus::valid;
    return app;
}

// Only describes an item under the home: unlike `installed`, it writes nothing to disk. With
// ".cache/x" as the relative path the item's path is home + "/.cache/x", so the argument must not
// start with a slash.
OrphanCandidate leftover(const std::string& home, const std::string& relative,
                         OwnershipRelation relation, const std::string& bundleID) {
    return {home + "/" + relative, relation, bundleID, {}};
}

// The home travels with the host because the callers need it again, for the view's operations and
// for the paths of start-up items. It is a copy, so it stays usable after the host has been moved
// out.
struct ApplicationsFixture {
    std::unique_ptr<ScreenModelHost> host;
    std::string home;
};

// A machine with five applications of its user, three left-behind items and sizes for all.
ApplicationsFixture hostWithApplications(bool longNames = false) {
    // The model reference taken from the host stays good when the host is returned, since moving
    // the unique_ptr does not move the object it points to.
    auto host = std::make_unique<ScreenModelHost>(std::make_unique<ScreenModel>());
    AppModel& model = host->model();
    // The model's own home, so that its desktop entries lie where installed applications do.
    const std::string home = model.removalPolicy().home();
    OwnershipGraph graph;
    // The order is relied on: signatures, components and sizes below address these by index, 0 for
    // Builder up to 4 for Notes, and the installed tab selects index 1. A new application belongs
    // at the end, or those indexes must change with it.
    graph.apps = {
        installed(home, "org.gnome.Builder", "Builder", "46.2", "applications-development",
                  AppInstallation{AppInstallKind::package, "gnome-builder", "", false}),
        installed(home, "org.mozilla.firefox", "Firefox", "128.3.1", "web-browser",
                  AppInstallation{AppInstallKind::flatpak, "org.mozilla.firefox",
                                  home + "/.local/share/flatpak/app/org.mozilla.firefox", true}),
        installed(home, "org.inkscape.Inkscape", "Inkscape", "1.2.2", "applications-graphics",
                  AppInstallation{AppInstallKind::program, "Inkscape-1.2.2-x86_64.AppImage",
                                  home + "/.local/bin/Inkscape-1.2.2-x86_64.AppImage", false}),
        installed(
            home, "com.obsproject.Studio", "OBS Studio", std::nullopt, "utilities-terminal",
            AppInstallation{AppInstallKind::snap, "obs-studio", "/snap/obs-studio/current", false}),
        installed(home, "org.acme.Notes", "Notes", "3.1", "accessories-text-editor", std::nullopt),
    };
    // As their sources vouch for them: the AppImage and the program nobody installed are
    // unsigned.
    graph.apps[2].signature.status = SignatureStatus::unsigned_;
    // Notes is the one of the five without an installation record.
    graph.apps[4].signature.status = SignatureStatus::unsigned_;
    graph.apps[1].components = {{"helper", std::nullopt, "firefox", "/usr/lib/firefox/firefox"}};
    graph.orphans = {
        leftover(home, ".cache/com.spotify.Client", OwnershipRelation::caches,
                 "com.spotify.Client"),
        leftover(home, ".var/app/org.gimp.GIMP", OwnershipRelation::container, "org.gimp.GIMP"),
        leftover(home, ".config/org.acme.Sync", OwnershipRelation::applicationSupport,
                 "org.acme.Sync"),
    };
    // The long-named application is appended, so the indexes 0 to 4 keep their meaning; it becomes
    // index 5 and also the last one, which is how the long-name builder finds it.
    if (longNames) {
        graph.apps.push_back(installed(home, "org.example.LongName",
                                       "Create Launcher on the Desktop for Every Project of the "
                                       "Northwind Trading Company Workshops",
                                       "2026.03.14-nightly+build.4471.g8f3c2d1e",
                                       "applications-engineering", std::nullopt));
        graph.apps.back().signature.status = SignatureStatus::unsigned_;
        // This item carries the bundle identifier of the long-named application added just above,
        // whereas the other three belong to identifiers that are not in the application list.
        graph.orphans.push_back(leftover(home, ".local/share/" + std::string(longFileName),
                                         OwnershipRelation::applicationSupport,
                                         "org.example.LongName"));
    }
    graph.builtAt = ScreenModel::fixedNow;
    PathSizes sizes;
    // Gives each application an entry first, so one added without a figure of its own below counts
    // as zero bytes instead of being absent from the map.
    for (const auto& app : graph.apps) {
        sizes[app.path] = 0;
    }
    sizes[graph.apps[0].path] = 412'000'000;
    sizes[graph.apps[1].path] = 268'400'000;
    sizes[graph.apps[2].path] = 131'900'000;
    sizes[graph.apps[3].path] = 96'300'000;
    sizes[graph.apps[4].path] = 12'700'000;
    // Index 5 exists only with long names; without this condition the access would run past the
    // end of the vector.
    if (longNames) {
        sizes[graph.apps[5].path] = 57'300'000;
    }
    // Sizes and ages are given to the first two leftovers only. The Sync item, and the long-named
    // one when present, have no entry in either map, so the list also has items without
    // measurements to deal with.
    sizes[graph.orphans[0].path] = 1'240'000'000;
    sizes[graph.orphans[1].path] = 88'100'000;
    LeftoverAges ages;
    ages[graph.orphans[0].path] = 40;
    ages[graph.orphans[1].path] = 3;
    auto apps = inject(model.apps());
    apps.setPathSizes(sizes);
    apps.setLeftoverAges(ages);
    // The graph is moved away last, because the sizes and ages above take their keys from its
    // paths.
    apps.setGraph(std::make_shared<const OwnershipGraph>(std::move(graph)));
    return {std::move(host), home};
}

// The data of the selected application, answered at once: Firefox's profile, cache and a
// shared file; nothing found elsewhere for the others.
ApplicationsOperations fixedOperations(const AppModel& model, const std::string& home) {
    // Needs a model whose graph and sizes are already injected. The removal operations do nothing,
    // so using them in a render leaves the disk and the model alone.
    ApplicationsOperations operations;
    operations.home = home;
    // Both captures are made now, not when the question comes: the lambda keeps its own copy of
    // the sizes and does not depend on the model reference later.
    operations.appDependencies = [graph = model.apps().graph(), sizes = model.apps().pathSizes()](
                                     const std::string& bundleID,
                                     const ApplicationsOperations::Answer& answer) {
        AppDependencies deps;
        deps.found = true;
        // An identifier missing from the graph leaves the application and its size at their
        // defaults, yet the answer still says found. An application missing from the sizes just
        // gets no bundle size.
        if (const auto* app = graph->app(bundleID)) {
            deps.app = *app;
            if (const auto size = sizes.find(app->path); size != sizes.end()) {
                deps.bundleBytes = size->second;
            }
        }
        // The answer is given before the call returns, and exactly once: here with no items, or at
        // the end with Firefox's three.
        if (bundleID != "org.mozilla.firefox") {
            deps.note = "Sizes are from the last scan.";
            answer(deps);
            return;
        }
        // The profile also serves as the template for the next two items, which copy it and then
        // change what differs. A field set here, such as the evidence, therefore shows up in all
        // three unless it is overridden.
        AppDependencyItem profile;
        profile.path = "~/.mozilla/firefox";
        profile.relation = OwnershipRelation::applicationSupport;
        profile.confidence = Confidence::high;
        profile.allocatedBytes = 734'000'000;
        profile.evidence = {
            {"name", "The folder is named after the program firefox.", "~/.mozilla"}};
        AppDependencyItem cache = profile;
        cache.path = "~/.cache/mozilla/firefox";
        cache.relation = OwnershipRelation::caches;
        cache.allocatedBytes = 310'500'000;
        AppDependencyItem shared = profile;
        shared.path = "~/.local/share/applications/mimeapps.list";
        shared.relation = OwnershipRelation::preferences;
        shared.confidence = Confidence::low;
        shared.shared = true;
        shared.sharedWith = {"org.gnome.Builder", "org.inkscape.Inkscape"};
        // The copy brought the profile's 734,000,000 bytes along; without the reset the shared
        // file would appear with that size instead of none.
        shared.allocatedBytes.reset();
        deps.items = {profile, cache, shared};
        // The profile and cache together: 734,000,000 + 310,500,000 = 1,044,500,000. The shared
        // file adds nothing, in line with the note below, so this has to be changed by hand with
        // either figure.
        deps.attributedBytes = 1'044'500'000;
        deps.note = "Sizes are from the last scan; items without a size were not covered by it. "
                    "Shared items are listed but not counted in the total.";
        answer(deps);
    };
    operations.removeApp = [](const InstalledApp&, const std::vector<std::string>&, bool) {};
    operations.removePaths = [](const std::vector<std::string>&, const std::string&) {};
    return operations;
}

// The items differ on purpose in scope, in whether they are switched off, in whether the program
// exists, and in whether the command is given as a program, as arguments or as both.
std::unique_ptr<QWidget> applicationsStartup(bool longNames) {
    auto [host, home] = hostWithApplications(longNames);
    AppModel& model = host->model();
    StartupItem sync;
    sync.label = "syncthing.service";
    sync.plistPath = home + "/.config/systemd/user/syncthing.service";
    sync.program = "/usr/bin/syncthing";
    sync.runAtLoad = true;
    sync.keepAlive = true;
    sync.ownerGuess = "syncthing";
    sync.displayName = "Syncthing file synchronisation";
    StartupItem notes;
    notes.label = "org.acme.Notes";
    notes.plistPath = home + "/.config/autostart/org.acme.Notes.desktop";
    notes.runAtLoad = true;
    // Still marked to run at load, but overridden as disabled, so this is an entry that is present
    // and does not start.
    notes.disabledOverride = true;
    notes.ownerGuess = "acme";
    notes.displayName = "Notes";
    StartupItem backup;
    backup.label = "backupd.service";
    backup.plistPath = "/etc/systemd/system/backupd.service";
    backup.domain = StartupScope::globalDaemon;
    backup.program = "/usr/local/bin/backupd";
    // The case of an item left pointing at a program that is gone.
    backup.programExists = false;
    backup.keepAlive = true;
    StartupItem tray;
    tray.label = "org.gnome.Software";
    tray.plistPath = "/etc/xdg/autostart/org.gnome.Software.desktop";
    tray.domain = StartupScope::globalAgent;
    // No program is set here; the command is known from the first argument alone.
    tray.arguments = {"/usr/bin/gnome-software", "--gapplication-service"};
    tray.runAtLoad = true;
    tray.ownerGuess = "GNOME";
    tray.displayName = "GNOME Software";
    StartupItem folders;
    folders.label = "xdg-user-dirs";
    folders.plistPath = "/etc/xdg/autostart/xdg-user-dirs.desktop";
    folders.domain = StartupScope::globalAgent;
    folders.program = "/usr/bin/xdg-user-dirs-update";
    // The first argument is the bare name while the program above holds the full path, so the two
    // do not match as text.
    folders.arguments = {"xdg-user-dirs-update"};
    folders.programExists = true;
    folders.runAtLoad = true;
    folders.displayName = "User folders update";
    // The vector takes copies, so a change to one of the items after this line would not reach the
    // screen.
    std::vector<StartupItem> items{sync, notes, backup, tray, folders};
    if (longNames) {
        StartupItem workshop;
        workshop.label = "org.northwind.WorkshopRecordingsUploaderAndTranscriptionHelper.service";
        // Built from the label, which must therefore be set before it.
        workshop.plistPath = home + "/.config/systemd/user/" + workshop.label;
        workshop.program =
            home + "/" + std::string(longFolderPath) + "/bin/" + std::string(longFileName);
        workshop.runAtLoad = true;
        workshop.ownerGuess = "Northwind Trading Company Workshops";
        items.push_back(workshop);
    }
    inject(model.systemFacts()).setStartupItems(items);
    auto* view = new ApplicationsView(model, fixedOperations(model, home));
    // Tabs are chosen by position: 2 is the start-up list and 1 the leftovers.
    view->chooseTab(2);
    host->setScreen(view);
    // The move has to be written out: `host` is a name from a structured binding, which a return
    // statement does not move by itself, and a unique_ptr cannot be copied.
    return std::move(host);
}

} // namespace

std::unique_ptr<QWidget> buildApplicationsInstalled() {
    auto [host, home] = hostWithApplications();
    AppModel& model = host->model();
    auto* view = new ApplicationsView(model, fixedOperations(model, home));
    // Index 1 is Firefox, the one application for which fixedOperations answers with items, so the
    // detail pane has something to list.
    view->select(model.apps().graph()->apps[1]);
    host->setScreen(view);
    return std::move(host);
}

std::unique_ptr<QWidget> buildApplicationsLeftovers() {
    auto [host, home] = hostWithApplications();
    AppModel& model = host->model();
    // Told before the view is created, so the outcome is already in the log when the view first
    // reads the model.
    model.outcomes().tell(
        ActionArea::apps,
        "Leftover of Sync (acme): 1 item moved to quarantine (12.0 MB from your account). "
        "You can put it back from Quarantine.");
    auto* view = new ApplicationsView(model, fixedOperations(model, home));
    view->chooseTab(1);
    host->setScreen(view);
    return std::move(host);
}

std::unique_ptr<QWidget> buildApplicationsInstalledLongNames() {
    auto [host, home] = hostWithApplications(true);
    AppModel& model = host->model();
    auto* view = new ApplicationsView(model, fixedOperations(model, home));
    // The last application is the long-named one only because the host was made with long names;
    // otherwise this would select Notes.
    view->select(model.apps().graph()->apps.back());
    host->setScreen(view);
    return std::move(host);
}

// Unlike the ordinary leftovers render, no outcome is told here, so the long item is shown without
// a message.
std::unique_ptr<QWidget> buildApplicationsLeftoversLongNames() {
    auto [host, home] = hostWithApplications(true);
    AppModel& model = host->model();
    auto* view = new ApplicationsView(model, fixedOperations(model, home));
    view->chooseTab(1);
    host->setScreen(view);
    return std::move(host);
}

std::unique_ptr<QWidget> buildApplicationsStartup() {
    return applicationsStartup(false);
}

std::unique_ptr<QWidget> buildApplicationsStartupLongNames() {
    return applicationsStartup(true);
}

} // namespace orvane::screens
