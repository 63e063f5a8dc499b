#include "OrvaneStorage/Rules/CredentialFileName.hpp"
#include "OrvaneStorage/Rules/CredentialSearch.hpp"
#include "OrvaneStorage/Rules/UnitEnvironmentFiles.hpp"
#include "Support/LinuxDesktopHome.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace orvane {
namespace {

using testing::LinuxDesktopHome;

const std::string openSSHKey = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5v\n"
                               "-----END OPENSSH PRIVATE KEY-----\n";

class CredentialSearchTest : public ::testing::Test {
protected:
    std::string at(const std::string& relative) const { return home + "/" + relative; }
    void write(const std::string& relative, const std::string& text) const {
        LinuxDesktopHome::write(at(relative), text);
    }

    testing::TemporaryFolder folder;
    std::string home = std::filesystem::canonical(folder.path()).string();
};

// What an environment or credentials file sets tells whether it holds a secret.
TEST_F(CredentialSearchTest, SecretsAreTheValuesSetToPasswordTokenSecretAndKeyNames) {
    struct Case {
        const char* text;
        bool secret;
    };
    const Case cases[] = {
        {"RESTIC_REPOSITORY=/mnt/backup\nRESTIC_PASSWORD=hunter2\n", true},
        {"export GITHUB_TOKEN=ghp_abc\n", true},
        {"[default]\naws_access_key_id = AKIA\naws_secret_access_key = wJal\n", true},
        {"OPENAI_API_KEY=\"sk-abc\"\n", true},
        {"db_passwd: s3cret\n", true},
        {"GPG_PASSPHRASE='x'\r\n", true},
        {"  CLIENT_SECRET=abc", true},
        {"RESTIC_PASSWORD=\n", false},
        {"API_TOKEN=\"\"\n", false},
        {"# PASSWORD=example\n", false},
        {"LOG_LEVEL=debug\nPATH_PREFIX=/opt\n", false},
        {"Your password goes here = never\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CredentialFileName::assignsSecrets(c.text), c.secret) << c.text;
    }
    for (const char* name :
         {"backup-restic.env", "PROD.ENV", ".envrc", "aws-credentials.txt", "Credentials.ini"}) {
        EXPECT_TRUE(CredentialFileName::mayAssignSecrets(name)) << name;
    }
    for (const char* name : {"environment", "env.sh", "notes.txt", ".envrc.bak"}) {
        EXPECT_FALSE(CredentialFileName::mayAssignSecrets(name)) << name;
    }
}

// The files the user's units read their environment from, with the specifiers for the home's
// folders filled in; patterns and other specifiers name no file.
TEST_F(CredentialSearchTest, UnitsNameTheirEnvironmentFiles) {
    write(".config/systemd/user/backup.service",
          "[Service]\nEnvironmentFile=%h/.config/restic/env\n"
          "EnvironmentFile=-%E/app/secrets\nEnvironmentFile=/etc/default/*\n"
          "EnvironmentFile=%t/runtime.env\nExecStart=/usr/bin/restic backup\n");
    write(".config/systemd/user/sync.service.d/override.conf",
          "[Service]\n  EnvironmentFile=%S/sync/token  \n");
    write(".local/share/systemd/user/mail.service", "[Service]\nEnvironmentFile=%C/mail/pass\n");
    write(".config/systemd/user/sync.service.d/notes.txt", "EnvironmentFile=/never/read\n");
    EXPECT_EQ(UnitEnvironmentFiles::of(home),
              (std::set<std::string>{at(".config/restic/env"), at(".config/app/secrets"),
                                     at(".local/state/sync/token"), at(".cache/mail/pass")}));
}

// A folder of any kind holds a key, a password file or a unit's secret; the search reads a
// bounded number of files, past which only names still tell.
TEST_F(CredentialSearchTest, AFolderHoldsWhatAnyFileBelowItHoldsWithinTheBounds) {
    write(".cache/deploytool/blob.bin", std::string(100000, 'k'));
    write(".cache/deploytool/deploy", openSSHKey);
    write(".cache/tool/a/b/id_ed25519", "not even a key");
    write(".config/systemd/user/backup.service",
          "[Service]\nEnvironmentFile=%h/.config/restic/env\n");
    write(".config/restic/env", "RESTIC_PASSWORD=hunter2\n");
    write(".config/plain/env", "RESTIC_PASSWORD=hunter2\n");
    write(".config/quiet/app.env", "LOG_LEVEL=debug\n");
    const CredentialSearch search(home);
    struct Case {
        const char* folder;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {".cache/deploytool", at(".cache/deploytool/deploy")},
        {".cache", at(".cache/deploytool/deploy")},
        {".cache/tool", at(".cache/tool/a/b/id_ed25519")},
        {".config/restic", at(".config/restic/env")},
        // Called "env" but named by no unit: a file like any other.
        {".config/plain", std::nullopt},
        {".config/quiet", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(search.firstInside(at(c.folder), {}), c.found) << c.folder;
    }
    EXPECT_TRUE(search.fileHolds(at(".config/restic/env")));
    EXPECT_FALSE(search.fileHolds(at(".config/plain/env")));

    // Past the files whose contents may be read, a key by content is no longer found, one by
    // its name still is; past the entries to look at, nothing is.
    for (int index = 0; index < 5; ++index) {
        write(".cache/many/" + std::to_string(index) + ".txt", "x");
    }
    write(".cache/many/sub/deploy", openSSHKey);
    write(".cache/many/sub/id_rsa", "x");
    EXPECT_EQ(search.firstInside(at(".cache/many"), {}), at(".cache/many/sub/deploy"));
    EXPECT_EQ(search.firstInside(at(".cache/many"), {.reads = 5}), at(".cache/many/sub/id_rsa"));
    EXPECT_EQ(search.firstInside(at(".cache/many"), {.files = 6}), std::nullopt);
}

} // namespace
} // namespace orvane
