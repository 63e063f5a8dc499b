// Who vouches for each installed application, on a fixture system: dpkg's database with a
// package from a signed repository, one whose program was altered, one from a file, one from
// an unsigned repository, one from a vendor repository whose list APT keeps compressed, one
// with an update waiting, vim split as Debian splits it (its entry in vim-common, its program
// in vim) and a program dpkg lists under /bin; flatpak remotes with and without a key; snaps
// with and without the store's assertions; an AppImage and a program nobody installed. The
// file lists and checksum lists are in the forms dpkg writes.

#include "InventoryTestSupport.hpp"
#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "OrvaneStorage/Inventory/InstallationSignatureReader.hpp"
#include "OrvaneStorage/Inventory/Internal/PackageVersion.hpp"
#include "OrvaneStorage/Inventory/PackageOrigins.hpp"
#include "OrvaneStorage/Inventory/ProgramSignatureCache.hpp"
#include "Platform/ChildProcess.hpp"
#include "Support/OpenWatch.hpp"
#include "Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <map>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::writeText;

constexpr const char* clearSignedDebian = "-----BEGIN PGP SIGNED MESSAGE-----\n"
                                          "Hash: SHA512\n\n"
                                          "Origin: Debian\nLabel: Debian\nSuite: stable\n"
                                          "Codename: bookworm\n\n"
                                          "-----BEGIN PGP SIGNATURE-----\n\niQIzBAEBCgAd\n"
                                          "-----END PGP SIGNATURE-----\n";

std::string stanza(const std::string& package, const std::string& version) {
    return "Package: " + package + "\nArchitecture: amd64\nVersion: " + version +
           "\nFilename: pool/" + package + ".deb\n\n";
}

std::string installedRecord(const std::string& package, const std::string& version) {
    return "Package: " + package + "\nStatus: install ok installed\nVersion: " + version + "\n\n";
}

class InstallationSignatures : public ::testing::Test {
protected:
    InstallationSignatures() {
        const fs::path lists = root / "var/lib/apt/lists";
        const fs::path info = root / "var/lib/dpkg/info";
        // Packages: vim and an editor from Debian's signed release, one from a file, one from
        // an unsigned repository, and a vendor's browser whose list is kept compressed.
        // vim as Debian splits it: the entry in vim-common, the program behind its link in vim.
        writeText(root / "usr/bin/vim.basic", "vim binary\n");
        fs::create_symlink(root / "usr/bin/vim.basic", root / "usr/bin/vim");
        entry(root / "usr/share/applications/vim.desktop", (root / "usr/bin/vim").string());
        writeText(info / "vim-common.list", "/.\n/usr\n/usr/share/applications/vim.desktop\n");
        writeText(info / "vim:amd64.list", "/.\n/usr\n/usr/bin\n/usr/bin/vim.basic\n");
        writeText(info / "vim:amd64.md5sums",
                  "3ea716553e46ecefae5477188c7d874f  usr/bin/vim.basic\n");
        package("editor", "editor-pkg", "editor binary, changed since\n");
        package("localtool", "localtool", "local\n");
        package("unsigned", "unsigned-pkg", "unsigned\n");
        package("browser", "vendor-browser", "browser\n");
        package("python", "python3.11", "python\n");
        // dpkg lists this program where it lay before /usr was merged, and it was changed.
        writeText(root / "usr/bin/shelltool", "shell tool, changed since\n");
        entry(root / "usr/share/applications/shelltool.desktop",
              (root / "usr/bin/shelltool").string());
        writeText(info / "shelltool.list",
                  "/.\n/bin\n/bin/shelltool\n/usr/share/applications/shelltool.desktop\n");
        writeText(info / "shelltool.md5sums", "c68b1becd5a0a6b4541cc5833b9e2f41  bin/shelltool\n");
        writeText(root / "var/lib/dpkg/status",
                  installedRecord("vim-common", "2:9.0.1378-2") +
                      installedRecord("vim", "2:9.0.1378-2") +
                      installedRecord("editor-pkg", "1.0-1") + installedRecord("localtool", "0.1") +
                      installedRecord("unsigned-pkg", "2.0") +
                      installedRecord("vendor-browser", "120.0-1") +
                      installedRecord("python3.11", "3.11.2-6+deb12u6") +
                      installedRecord("shelltool", "1.2-1") +
                      "Package: gone\nStatus: deinstall ok config-files\nVersion: 1\n\n");
        writeText(info / "editor-pkg:amd64.md5sums",
                  "38e5cf74afe358e25ed9463f5a846896  usr/bin/editor\n");
        writeText(lists / "deb.debian.org_debian_dists_bookworm_InRelease", clearSignedDebian);
        // The lists carry each suite's newest version only: python3.11 has an update waiting,
        // and the local tool is newer than the one Debian carries.
        writeText(lists / "deb.debian.org_debian_dists_bookworm_main_binary-amd64_Packages",
                  stanza("vim-common", "2:9.0.1378-2") + stanza("vim", "2:9.0.1378-2") +
                      stanza("editor-pkg", "1.0-1") + stanza("localtool", "0.0") +
                      stanza("python3.11", "3.11.2-6+deb12u8") + stanza("shelltool", "1.2-1"));
        writeText(lists / "ppa.example.org_dists_stable_Release",
                  "Origin: Example\nLabel: Example PPA\n\n");
        writeText(lists / "ppa.example.org_dists_stable_main_binary-amd64_Packages",
                  stanza("unsigned-pkg", "2.0"));
        writeText(lists / "dl.vendor.example_deb_dists_stable_Release",
                  "Origin: Vendor Inc.\nLabel: Vendor\n\n");
        writeText(lists / "dl.vendor.example_deb_dists_stable_Release.gpg", "signature");
        writeText(lists / "dl.vendor.example_deb_dists_stable_main_binary-amd64_Packages.gz",
                  gzipped(stanza("vendor-browser", "120.0-1")));

        // Flatpaks of the system installation: one from a remote with its key, one from a
        // remote made for a bundle file, which flatpak does not verify.
        flatpak("org.example.Flat", "flathub");
        flatpak("org.example.Local", "local-origin");
        const fs::path repo = root / "var/lib/flatpak/repo";
        writeText(repo / "flathub.trustedkeys.gpg", "key");
        writeText(repo / "local-origin.trustedkeys.gpg", "key");
        writeText(repo / "config", "[core]\nmode=bare-user-only\n\n[remote \"flathub\"]\n"
                                   "url=https://dl.flathub.org/repo/\ngpg-verify=true\n\n"
                                   "[remote \"local-origin\"]\nurl=\ngpg-verify = false\n");

        // Snaps: one the store declared, one installed from a file.
        snap("hello");
        snap("loose");
        const fs::path assertions = root / "var/lib/snapd/assertions/asserts-v0";
        writeText(assertions / "snap-declaration/16/buPKUD3TKqCOgLEjjHx5kSiCpIs5cMuQ/active",
                  "type: snap-declaration\nauthority-id: canonical\nseries: 16\n"
                  "snap-id: buPKUD3TKqCOgLEjjHx5kSiCpIs5cMuQ\npublisher-id: canonical\n"
                  "snap-name: hello\n\nAcLBUgQAAQoABgUC\n");
        writeText(assertions / "account/canonical/active",
                  "type: account\nauthority-id: canonical\naccount-id: canonical\n"
                  "display-name: Canonical\nusername: canonical\nvalidation: verified\n\nsig\n");

        // An AppImage and a program in the user's own folder of programs.
        writeText(home / "Applications/Tool-1.2-x86_64.AppImage", "appimage");
        entry(home / ".local/share/applications/tool.desktop",
              (home / "Applications/Tool-1.2-x86_64.AppImage").string());
        writeText(home / ".local/bin/script", "#!/bin/sh\n");
        entry(home / ".local/share/applications/script.desktop",
              (home / ".local/bin/script").string());
    }

    std::string gzipped(const std::string& text) const {
        const fs::path plain = root / "plain";
        writeText(plain, text);
        const auto zipped = platform::run("/bin/gzip", {"-c", plain.string()},
                                          std::chrono::seconds(10), platform::RunOptions{});
        fs::remove(plain);
        return zipped.standardOutput;
    }

    void entry(const fs::path& at, const std::string& program) const {
        writeText(at, "[Desktop Entry]\nType=Application\nName=" + at.stem().string() +
                          "\nExec=" + program + "\n");
    }

    // A package's program, its entry and its file list.
    void package(const std::string& id, const std::string& name, const std::string& program) const {
        writeText(root / "usr/bin" / id, program);
        entry(root / "usr/share/applications" / (id + ".desktop"),
              (root / "usr/bin" / id).string());
        writeText(root / "var/lib/dpkg/info" / (name + ".list"),
                  "/.\n/usr/share/applications/" + id + ".desktop\n/usr/bin/" + id + "\n");
    }

    void flatpak(const std::string& id, const std::string& remote) const {
        const fs::path installation = root / "var/lib/flatpak";
        writeText(installation / "app" / id / "x86_64/stable/active/files/bin/app", "app");
        writeText(installation / "exports/share/applications" / (id + ".desktop"),
                  "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=/usr/bin/flatpak run " +
                      id + "\nX-Flatpak=" + id + "\n");
        writeText(installation / "repo/refs/remotes" / remote / "app" / id / "x86_64/stable",
                  "0123abcd\n");
    }

    void snap(const std::string& name) const {
        writeText(root / "var/lib/snapd/desktop/applications" / (name + "_" + name + ".desktop"),
                  "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/usr/bin/snap run " +
                      name + "\nX-SnapInstanceName=" + name + "\n");
    }

    AppInventory inventory() const {
        AppInventory::Options options;
        options.applicationDirectories = std::vector<AppInventory::ApplicationDirectory>{};
        options.desktopEntryDirectories = std::vector<std::string>{
            home / ".local/share/applications",
            root / "var/lib/flatpak/exports/share/applications",
            root / "usr/share/applications",
            root / "var/lib/snapd/desktop/applications",
        };
        options.desktopEntryLinkRoots = std::vector<std::string>{root / "var/lib/flatpak"};
        options.packageRoot = root.string();
        return AppInventory(home, options);
    }

    std::map<std::string, SignatureInfo> signaturesByID() const {
        std::map<std::string, SignatureInfo> byID;
        for (const auto& app : inventory().installedApps()) {
            byID.emplace(app.bundleID, app.signature);
        }
        return byID;
    }

    orvane::testing::TemporaryFolder folder;
    fs::path root = fs::canonical(folder.path());
    fs::path home = root / "home/u";
};

SignatureInfo vouched(const char* team, const char* signer) {
    return SignatureInfo{SignatureStatus::valid, team, signer, {}};
}

SignatureInfo status(SignatureStatus status, std::optional<std::string> team = std::nullopt,
                     std::optional<std::string> signer = std::nullopt) {
    return SignatureInfo{status, std::move(team), std::move(signer), {}};
}

TEST_F(InstallationSignatures, EachSourceVouchesForItsApplications) {
    const bool helper = fs::exists("/usr/lib/apt/apt-helper");
    const std::map<std::string, SignatureInfo> expected = {
        {"vim", vouched("Debian", "vim-common")},
        // Its source vouches for the package, but not for the program it no longer installs.
        {"editor", status(SignatureStatus::invalid, "Debian", "editor-pkg")},
        {"localtool", status(SignatureStatus::unsigned_)},
        {"unsigned", status(SignatureStatus::unsigned_)},
        {"browser",
         helper ? vouched("Vendor", "vendor-browser") : status(SignatureStatus::unsigned_)},
        {"org.example.Flat", vouched("flathub", "org.example.Flat")},
        {"org.example.Local", status(SignatureStatus::unsigned_)},
        {"hello_hello", vouched("Canonical", "hello")},
        {"loose_loose", status(SignatureStatus::unsigned_)},
        {"tool", status(SignatureStatus::unsigned_)},
        {"script", status(SignatureStatus::unsigned_)},
        // Debian's list carries a newer version now; Debian still vouches for the package.
        {"python", vouched("Debian, an update is waiting", "python3.11")},
        {"shelltool", status(SignatureStatus::invalid, "Debian", "shelltool")},
    };
    EXPECT_EQ(signaturesByID(), expected);
    // One entry read alone is told the same, by the inventory and by the reader.
    const auto one = inventory().readDesktopEntry((root / "usr/share/applications/vim.desktop"));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->signature, expected.at("vim"));
    const InstallationSignatureReader reader(root.string(), home.string());
    for (const auto& app : inventory().installedApps()) {
        EXPECT_EQ(reader.signature(app.path), app.signature) << app.path;
    }
    if (!helper) {
        GTEST_SKIP() << "no apt-helper here to read the compressed list";
    }
}

TEST_F(InstallationSignatures, AProgramRestoredToItsRecordIsValidAgain) {
    writeText(root / "usr/bin/editor", "editor binary\n");
    writeText(root / "usr/bin/shelltool", "shell tool\n");
    EXPECT_EQ(signaturesByID().at("editor"), vouched("Debian", "editor-pkg"));
    EXPECT_EQ(signaturesByID().at("shelltool"), vouched("Debian", "shelltool"));
    // A release file without its signature vouches for nothing.
    writeText(root / "var/lib/apt/lists/deb.debian.org_debian_dists_bookworm_InRelease",
              "Origin: Debian\nLabel: Debian\n\n");
    EXPECT_EQ(signaturesByID().at("vim"), status(SignatureStatus::unsigned_));
}

// The program of vim's entry is vim's, not vim-common's: its checksum is vim's record, for
// the application and for the program alone (a start-up item's).
TEST_F(InstallationSignatures, AChangedProgramIsInvalidWhicheverPackageListsIt) {
    const InstallationSignatureReader reader(root.string(), home.string());
    const std::string program = (root / "usr/bin/vim.basic").string();
    EXPECT_EQ(reader.signature(program), vouched("Debian", "vim"));
    writeText(program, "vim binary, changed since\n");
    EXPECT_EQ(signaturesByID().at("vim"), status(SignatureStatus::invalid, "Debian", "vim-common"));
    EXPECT_EQ(reader.signature(program), status(SignatureStatus::invalid, "Debian", "vim"));
    // A program no package lists is vouched for by nobody; one that is not there, unknown.
    writeText(root / "usr/local/bin/own", "#!/bin/sh\n");
    EXPECT_EQ(reader.signature((root / "usr/local/bin/own").string()),
              status(SignatureStatus::unsigned_));
    EXPECT_EQ(reader.signature((root / "usr/bin/missing").string()),
              status(SignatureStatus::unknown));
}

// Start-up items are listed every half minute; their programs' package records are read again
// only when dpkg's status, APT's lists or the program changed.
TEST_F(InstallationSignatures, StartUpProgramsAreReadAgainOnlyWhenTheirRecordsChange) {
    ProgramSignatureCache cache(root.string(), home.string());
    const std::vector<std::string> programs{(root / "usr/bin/vim.basic").string(),
                                            (root / "usr/bin/missing").string()};
    const std::vector<SignatureInfo> first{vouched("Debian", "vim"),
                                           status(SignatureStatus::unknown)};
    EXPECT_EQ(cache.signatures(programs), first);
    {
        const testing::OpenWatch lists(root / "var/lib/dpkg/info");
        EXPECT_EQ(cache.signatures(programs), first);
        EXPECT_FALSE(lists.opened());
    }
    writeText(programs.front(), "vim binary, changed since\n");
    EXPECT_EQ(cache.signatures(programs),
              (std::vector<SignatureInfo>{status(SignatureStatus::invalid, "Debian", "vim"),
                                          status(SignatureStatus::unknown)}));
    writeText(root / "var/lib/dpkg/status", installedRecord("vim", "2:9.0.1378-1"));
    EXPECT_EQ(cache.signatures(programs),
              (std::vector<SignatureInfo>{
                  status(SignatureStatus::invalid, "Debian, an update is waiting", "vim"),
                  status(SignatureStatus::unknown)}));
}

TEST_F(InstallationSignatures, NothingToExamineIsUnknownAndABundleIsNeverSigned) {
    const InstallationSignatureReader reader(root.string(), home.string());
    InstalledApp gone;
    gone.path = (home / ".local/share/applications/gone.desktop").string();
    gone.installation = AppInstallation{AppInstallKind::program, "gone",
                                        (home / "Applications/gone.AppImage").string(), false};
    InstalledApp noProgram;
    noProgram.path = (home / ".local/share/applications/none.desktop").string();
    InstalledApp flatpakGone;
    flatpakGone.path = (home / ".local/share/applications/x.desktop").string();
    flatpakGone.installation =
        AppInstallation{AppInstallKind::flatpak, "org.example.Gone",
                        (root / "var/lib/flatpak/app/org.example.Gone").string(), false};
    InstalledApp bundle;
    bundle.path = (root / "Applications/Notes.app").string();
    EXPECT_EQ(reader.signatures({gone, noProgram, flatpakGone, bundle}),
              (std::vector<SignatureInfo>{status(SignatureStatus::unknown),
                                          status(SignatureStatus::unknown),
                                          status(SignatureStatus::unknown), SignatureInfo{}}));
    EXPECT_EQ(reader.signature(bundle.path), SignatureInfo{});
}

TEST_F(InstallationSignatures, OriginsAreReadOnlyForTheAskedPackages) {
    const auto origins =
        PackageOrigins::read(root.string(), {"vim-common", "localtool", "gone", "python3.11"});
    EXPECT_EQ(origins.of("vim-common"), (PackageOrigin{"Debian", true, false}));
    EXPECT_EQ(origins.of("python3.11"), (PackageOrigin{"Debian", true, true}));
    // Carried by the list only at an older version than dpkg installed.
    EXPECT_EQ(origins.of("localtool"), std::nullopt);
    EXPECT_EQ(origins.of("gone"), std::nullopt);
    EXPECT_EQ(origins.of("editor-pkg"), std::nullopt);
    EXPECT_EQ(PackageOrigins::read(root.string(), {}).of("vim-common"), std::nullopt);
    EXPECT_EQ(PackageOrigins::read((root / "nothing").string(), {"vim-common"}).of("vim-common"),
              std::nullopt);
}

TEST(PackageVersions, AreOrderedAsDpkgOrdersThem) {
    const struct {
        const char* older;
        const char* newer;
    } cases[] = {
        {"3.11.2-6+deb12u6", "3.11.2-6+deb12u8"},
        {"3.11.2-6+deb12u9", "3.11.2-6+deb12u10"},
        {"2:9.0.1378-2", "2:9.0.1378-3"},
        {"9.9", "1:0.1"},
        {"1.0~rc1", "1.0"},
        {"1.0", "1.0a"},
        {"1.0a", "1.0+b1"},
        {"1.0-1", "1.0-1ubuntu1"},
        {"0.9", "0.10"},
        {"1.0-2", "1.0.1-1"},
    };
    for (const auto& c : cases) {
        EXPECT_LT(PackageVersion::compare(c.older, c.newer), 0) << c.older << " " << c.newer;
        EXPECT_GT(PackageVersion::compare(c.newer, c.older), 0) << c.newer << " " << c.older;
    }
    for (const auto& [a, b] : {std::pair{"1.0", "1.0"}, std::pair{"0:1.0", "1.0"},
                               std::pair{"1.0-0", "1.0"}, std::pair{"1.01", "1.1"}}) {
        EXPECT_EQ(PackageVersion::compare(a, b), 0) << a << " " << b;
    }
}

} // namespace
} // namespace orvane
