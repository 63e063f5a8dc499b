// The package manager's records (dpkg's file lists and checksums, APT's lists) are read only
// by the commands that ask about installed applications or their data; a scan and `status`
// never open them, however many packages the system holds.

#include "KestrinSession.hpp"
#include "Support/LinuxDesktopHome.hpp"
#include "Support/OpenWatch.hpp"

#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

struct RecordsCase {
    std::vector<std::string> arguments;
    bool readsRecords;
};

void PrintTo(const RecordsCase& each, std::ostream* stream) {
    for (const auto& argument : each.arguments) {
        *stream << argument << ' ';
    }
}

class PackageRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto shared = session.whyTemporaryFoldersAreShared()) {
            GTEST_SKIP() << *shared;
        }
        desktop.everything().settled();
        // An application a package installed, so that its origin and checksums are asked.
        LinuxDesktopHome::write(desktop.system("usr/bin/vim.basic"), "vim binary\n");
        LinuxDesktopHome::entry(desktop.systemEntries(), "vim", "Vim",
                                desktop.system("usr/bin/vim.basic"));
        desktop.installedPackage("vim",
                                 {"/usr/bin/vim.basic", "/usr/share/applications/vim.desktop"});
        LinuxDesktopHome::write(desktop.system("var/lib/dpkg/info/vim.md5sums"),
                                "3ea716553e46ecefae5477188c7d874f  usr/bin/vim.basic\n");
        LinuxDesktopHome::write(
            desktop.system("var/lib/apt/lists/deb.debian.org_debian_dists_bookworm_InRelease"),
            "Origin: Debian\nLabel: Debian\nSuite: stable\n\n");
        LinuxDesktopHome::write(
            desktop.system("var/lib/apt/lists/"
                           "deb.debian.org_debian_dists_bookworm_main_binary-amd64_Packages"),
            "Package: vim\nVersion: 1.0\nArchitecture: amd64\n\n");
    }

    KestrinSession session;
    LinuxDesktopHome desktop{session.home(), session.systemRoot()};
};

TEST_F(PackageRecordsTest, OnlyCommandsAskingAboutApplicationsOpenThem) {
    const std::vector<RecordsCase> cases{
        {{"scan", "home"}, false},
        {{"status"}, false},
        {{"cleanup", "list", "--all", "--no-duplicates"}, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(::testing::PrintToString(each));
        const OpenWatch packageFiles(desktop.system("var/lib/dpkg/info"));
        const OpenWatch repositoryLists(desktop.system("var/lib/apt/lists"));
        const auto result = session.run(each.arguments);
        ASSERT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_EQ(packageFiles.opened(), each.readsRecords);
        EXPECT_EQ(repositoryLists.opened(), each.readsRecords);
    }
}

} // namespace
} // namespace orvane::testing
