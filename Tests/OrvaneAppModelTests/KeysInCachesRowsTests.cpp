// The Clean up rows the real model builds over the real storage side for a home whose keys and
// passwords lie where no rule keeps them: a deploy key in a cache, a backup's password in the
// environment file a user's unit reads.

#include "OrvaneAppModelTests/DesktopHomeModelSupport.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

namespace orvane {
namespace {

using testing::LinuxDesktopHome;

class KeysInCachesRows : public testing::DesktopHomeModelTest {
protected:
    KeysInCachesRows() {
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
    }

    // The rows after a scan of the home while the rules decide, by home-relative path.
    std::map<std::string, CleanupProposal> rows() {
        std::map<std::string, CleanupProposal> shown;
        for (const CleanupProposal& proposal : proposalsAfterScan({desktop.systemEntries()})) {
            shown.emplace(proposal.path.substr(home().string().size() + 1), proposal);
        }
        return shown;
    }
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
