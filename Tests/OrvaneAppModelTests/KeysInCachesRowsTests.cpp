// The Clean up rows the real model builds over the real storage side for a home whose keys and
// passwords lie where no rule keeps them: a deploy key in a cache, a backup's password in the
// environment file a user's unit reads.

#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Apps/AppsStateInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneAppModelTests/StorageModelSupport.hpp"
#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "Support/LinuxDesktopHome.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

namespace orvane {
namespace {

using testing::LinuxDesktopHome;

class KeysInCachesRows : public testing::StorageModelTest {
protected:
    KeysInCachesRows() : desktop(home(), fixture.folder.path() / "system") {
        desktop.file(".cache/deploytool/blob.bin");
        LinuxDesktopHome::write(desktop.at(".cache/deploytool/deploy"),
                                "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXk\n"
                                "-----END OPENSSH PRIVATE KEY-----\n");
        desktop.file(".cache/sometool/data.bin");
        LinuxDesktopHome::write(desktop.at(".cache/sometool/keys/id_ed25519"), "key");
        desktop.file(".cache/plain/data.bin");
        LinuxDesktopHome::write(desktop.at(".config/systemd/user/backup.service"),
                                "[Service]\nEnvironmentFile=%h/.config/restic/environment\n");
        LinuxDesktopHome::write(desktop.at(".config/restic/environment"),
                                "RESTIC_PASSWORD=hunter2\n");
        desktop.file(".config/restic/cache.bin");
        desktop.settled();
        fixture.clock.advance(std::max(0.0, Date::now().secondsSince(fixture.clock.now())));
    }

    // The rows after a scan of the home while the rules decide, by home-relative path.
    std::map<std::string, CleanupProposal> rows() {
        openedModel();
        model().setFullDiskAccessGranted(true);
        AppInventory::Options options;
        options.systemLibrary = std::nullopt;
        options.desktopEntryDirectories = std::vector<std::string>{desktop.systemEntries()};
        options.packageStatus = desktop.system("var/lib/dpkg/status");
        options.packageRoot = desktop.systemRoot().string();
        AppsStateInjection(model().apps())
            .setGraph(std::make_shared<const OwnershipGraph>(
                AppInventory(home().string(), options).buildGraph()));
        storage().scanner->scan(ScanRequest{.kind = ScanKind::custom,
                                            .roots = {home().string()},
                                            .minIndexedFileSize = 0},
                                {});
        model().cleanup().refreshProposals(true);
        finish();
        std::map<std::string, CleanupProposal> shown;
        for (const CleanupProposal& proposal : model().cleanup().proposals()) {
            shown.emplace(proposal.path.substr(home().string().size() + 1), proposal);
        }
        return shown;
    }

    LinuxDesktopHome desktop;
};

// A folder that holds a key or a secret is no row, or one that says so and is never ticked;
// its neighbour of the same kind is an ordinary cache.
TEST_F(KeysInCachesRows, AFolderHoldingAKeyIsNeverTickedAndSaysWhatItHolds) {
    const auto shown = rows();
    for (const auto& [folder, key] : std::map<std::string, std::string>{
             {".cache/deploytool", "~/.cache/deploytool/deploy"},
             {".cache/sometool", "~/.cache/sometool/keys/id_ed25519"},
             {".config/restic", "~/.config/restic/environment"}}) {
        const auto row = shown.find(folder);
        if (row == shown.end()) {
            continue; // not offered at all
        }
        EXPECT_EQ(row->second.guardReason, "Holds Credentials and keys (" + key +
                                               "), which Kestrin never removes: only the other "
                                               "items inside can be removed.")
            << folder;
        EXPECT_FALSE(model().cleanup().selected().contains(row->second.id)) << folder;
    }
    for (const char* key : {".cache/deploytool/deploy", ".cache/sometool/keys/id_ed25519",
                            ".config/restic/environment"}) {
        EXPECT_FALSE(shown.contains(key)) << key << " is offered";
    }
    ASSERT_TRUE(shown.contains(".cache/plain"));
    EXPECT_FALSE(shown.at(".cache/plain").guardReason.value_or("").starts_with("Holds"));
}

} // namespace
} // namespace orvane
