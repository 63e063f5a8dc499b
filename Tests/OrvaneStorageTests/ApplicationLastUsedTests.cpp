#include "OrvaneStorage/Evidence/ApplicationLastUsed.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane {
namespace {

constexpr std::int64_t longAgo = 1'500'000'000;

// A machine's flatpak and snap installations and a home folder, made at test time, with
// every date set on purpose: files made now would all read as used now.
struct PackagedApps {
    testing::TemporaryFolder root;
    std::string home = root / "home/ann";

    void file(const std::string& path) const {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "x";
    }
    void link(const std::string& path, const std::string& target) const {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::create_directory_symlink(target, path);
    }
    static void setTimes(const std::string& path, std::int64_t accessed, std::int64_t modified) {
        const timespec times[2] = {{accessed, 0}, {modified, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }
    // Every entry below the root long ago, links included.
    void age() const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path())) {
            setTimes(entry.path().string(), longAgo, longAgo);
        }
    }

    // A flatpak of the system's installation with `programs` programs.
    InstalledApp flatpak(const std::string& id, std::size_t programs) const {
        const std::string location = root / ("var/lib/flatpak/app/" + id);
        const std::string commit = location + "/x86_64/stable/0a1b2c";
        file(commit + "/deploy");
        file(commit + "/metadata");
        link(location + "/current", "x86_64/stable");
        link(location + "/x86_64/stable/active", "0a1b2c");
        for (std::size_t index = 0; index < programs; ++index) {
            file(commit + "/files/bin/program" + std::to_string(index));
        }
        InstalledApp app;
        app.bundleID = id;
        app.name = id;
        app.path = root / ("var/lib/flatpak/exports/share/applications/" + id + ".desktop");
        app.installation = AppInstallation{AppInstallKind::flatpak, id, location, false};
        app.components.push_back(
            BundleComponent{"helper", std::nullopt, "flatpak", root / "usr/bin/flatpak"});
        return app;
    }
    void dateFlatpak(const InstalledApp& app, std::int64_t deployedAt,
                     const std::vector<std::int64_t>& programAccesses) const {
        const std::string commit = app.installation->location + "/x86_64/stable/0a1b2c";
        setTimes(commit + "/deploy", deployedAt, deployedAt);
        for (std::size_t index = 0; index < programAccesses.size(); ++index) {
            setTimes(commit + "/files/bin/program" + std::to_string(index), programAccesses[index],
                     longAgo);
        }
    }

    InstalledApp snap(const std::string& name, const std::string& revision) const {
        const std::string location = root / ("snap/" + name + "/current");
        std::filesystem::create_directories(root / ("snap/" + name + "/" + revision));
        std::filesystem::create_directory_symlink(revision, location);
        InstalledApp app;
        app.bundleID = name + "_" + name;
        app.name = name;
        app.path = root / ("var/lib/snapd/desktop/applications/" + name + "_" + name + ".desktop");
        app.installation = AppInstallation{AppInstallKind::snap, name, location, false};
        app.components.push_back(
            BundleComponent{"helper", std::nullopt, "snap", root / "usr/bin/snap"});
        return app;
    }
};

// A flatpak's and a snap's last use comes from their own files: programs read after their
// deployment and the data folders only they write; the "flatpak" and "snap" programs their
// entries start, read by every update, say nothing, and an application whose files tell
// nothing has no date rather than a wrong one.
TEST(ApplicationLastUsed, FlatpaksAndSnapsAreDatedByTheirOwnFiles) {
    PackagedApps machine;
    machine.file(machine.root / "usr/bin/flatpak");
    machine.file(machine.root / "usr/bin/snap");

    // Ran after its update, and wrote its settings earlier.
    const InstalledApp gimp = machine.flatpak("org.gimp.GIMP", 2);
    machine.file(machine.home + "/.var/app/org.gimp.GIMP/config/GIMP/2.10/gimprc");
    // Its programs were read only by the update that deployed them; it wrote its data.
    const InstalledApp inkscape = machine.flatpak("org.inkscape.Inkscape", 1);
    machine.file(machine.home + "/.var/app/org.inkscape.Inkscape/cache/fontconfig/a.cache");
    // Installed and never started.
    const InstalledApp never = machine.flatpak("org.example.Never", 1);
    // A snap with data in its current revision, an older revision and its common folder.
    const InstalledApp firefox = machine.snap("firefox", "4242");
    machine.file(machine.home + "/snap/firefox/4242/.mozilla/firefox/p/prefs.js");
    machine.file(machine.home + "/snap/firefox/4100/.mozilla/firefox/p/prefs.js");
    machine.file(machine.home + "/snap/firefox/common/.cache/places.sqlite");
    // A snap never started: no data folder.
    const InstalledApp idle = machine.snap("idle-tool", "7");

    machine.age();
    machine.setTimes(machine.root / "usr/bin/flatpak", 1'800'000'000, longAgo);
    machine.setTimes(machine.root / "usr/bin/snap", 1'800'000'000, longAgo);
    machine.dateFlatpak(gimp, 1'700'000'000, {1'700'100'000, 1'690'000'000});
    machine.setTimes(machine.home + "/.var/app/org.gimp.GIMP/config/GIMP/2.10/gimprc", longAgo,
                     1'700'050'000);
    machine.dateFlatpak(inkscape, 1'700'000'000, {1'700'000'000});
    machine.setTimes(machine.home + "/.var/app/org.inkscape.Inkscape/cache/fontconfig/a.cache",
                     longAgo, 1'690'000'000);
    machine.dateFlatpak(never, 1'700'000'000, {1'650'000'000});
    machine.setTimes(machine.home + "/snap/firefox/4242/.mozilla/firefox/p", longAgo,
                     1'700'200'000);
    machine.setTimes(machine.home + "/snap/firefox/4100/.mozilla/firefox/p/prefs.js", longAgo,
                     1'700'900'000);
    machine.setTimes(machine.home + "/snap/firefox/common/.cache/places.sqlite", longAgo,
                     1'700'150'000);

    const auto used = applicationLastUsed({gimp, inkscape, never, firefox, idle}, machine.home);
    EXPECT_EQ(used, (std::map<std::string, Date>{{gimp.path, Date(1'700'100'000)},
                                                 {inkscape.path, Date(1'690'000'000)},
                                                 {firefox.path, Date(1'700'200'000)}}));

    // The common folder alone still tells.
    std::filesystem::remove_all(machine.home + "/snap/firefox/4242");
    const auto commonOnly = applicationLastUsed({firefox}, machine.home);
    EXPECT_EQ(commonOnly, (std::map<std::string, Date>{{firefox.path, Date(1'700'150'000)}}));
}

} // namespace
} // namespace orvane
