#include "OrvaneStorage/SystemData/PackageDownloads.hpp"

#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using orvane::testing::TemporaryFolder;
using PackageDownloads::Files;

struct OfferCase {
    const char* name;
    bool aptInstalled;
    std::vector<std::pair<std::string, std::size_t>> files;
    // Bytes come first, then the file count. In the last case 8192 + 4096 gives 12288 bytes over 2
    // files.
    std::optional<Files> offered;
};

// Offered only where the package manager can empty the folder and there is something in it;
// only package files count, links and the lock do not.
TEST(PackageDownloads, AreOfferedOnlyWithAptAndPackageFiles) {
    const OfferCase cases[] = {
        {"no apt", false, {{"archives/vim.deb", 8192}}, std::nullopt},
        {"empty folder", true, {{"archives/lock", 0}}, std::nullopt},
        {"a partial download alone", true, {{"archives/partial/curl.deb", 4096}}, Files{4096, 1}},
        {"packages",
         true,
         {{"archives/lock", 0},
          {"archives/vim.deb", 8192},
          {"archives/notes.txt", 4096},
          {"archives/partial/git.deb", 4096}},
         Files{12288, 2}},
    };
    for (const auto& each : cases) {
        const TemporaryFolder root;
        // Made in every case, so a missing offer can't be put down to a missing folder.
        root.makeFolder("var/cache/apt/archives/partial");
        for (const auto& [path, bytes] : each.files) {
            root.writeFile("var/cache/apt/" + path, bytes);
        }
        // Its name ends like a package, so following it would raise the last case to 20480 bytes
        // in 3 files. Where no vim.deb was written the link dangles.
        std::filesystem::create_symlink(root / "var/cache/apt/archives/vim.deb",
                                        root / "var/cache/apt/archives/linked.deb");
        if (each.aptInstalled) {
            root.makeFolder("usr/bin");
            std::ofstream(root / "usr/bin/apt-get") << "#!/bin/sh\n";
            // The stream creates the script without execute bits, so they are set afterwards.
            std::filesystem::permissions(root / "usr/bin/apt-get",
                                         std::filesystem::perms(0755));
        }
        EXPECT_EQ(PackageDownloads::offer(root.string()), each.offered) << each.name;
    }
}

} // namespace
} // namespace orvane
