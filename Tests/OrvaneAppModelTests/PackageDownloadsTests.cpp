// The package manager's downloaded package files, offered and emptied by "apt-get clean" as
// root through the system helper: the real helper program on a fixture system root, a
// pkexec stand-in that records its argument vector, and an apt-get stand-in that records
// its own.

#include "OrvaneApp/Model/Cleanup/CleanupTools.hpp"
#include "OrvaneApp/Model/Cleanup/PackageDownloadsText.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "SystemHelperModelSupport.hpp"

#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

using Mode = FakePkexec::Mode;
using PackageDownloads::Files;

// Puts an optional apt-get script and a filled package cache under the fixture's system root.
// Tests open the model first, lay out the files, then measure or clean, and call settle() before
// they read a result.
class PackageDownloadsModel : public SystemHelperModelTest {
protected:
    // Like the real tool, it removes the package files and keeps its lock.
    void installAptGet() const {
        const std::filesystem::path tool = systemRoot() + "/usr/bin/apt-get";
        std::filesystem::create_directories(tool.parent_path());
        // The script finds the system root from its own path, two levels above usr/bin. It ends
        // each argument with "|" and appends, so a second argument or a second run would show up
        // in the recorded text. The lock survives because its name does not match *.deb.
        std::ofstream(tool) << "#!/bin/sh\n"
                               "here=$(dirname \"$0\")/../..\n"
                               "printf '%s|' \"$@\" >> \"$here/apt-get-calls\"\n"
                               "rm -f \"$here\"/var/cache/apt/archives/*.deb\n";
        // The stream creates the file without execute permission, so the script could not be
        // started without this step.
        std::filesystem::permissions(tool, std::filesystem::perms(0755));
    }
    std::string aptGetCalls() const {
        // A file that does not exist reads as an empty string, which is how a test sees that
        // apt-get never ran.
        std::ifstream in(systemRoot() + "/apt-get-calls");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The two packages add up to 8192 + 4096 = 12288 bytes. The lock lies beside them to show that
    // it is neither counted nor removed.
    void fillCache() const {
        writeSystemFile("/var/cache/apt/archives/vim_9.0_amd64.deb", 8192);
        writeSystemFile("/var/cache/apt/archives/git_2.39_amd64.deb", 4096);
        writeSystemFile("/var/cache/apt/archives/lock", 0);
    }
};

TEST_F(PackageDownloadsModel, OfferedOnlyWithAptAndPackageFiles) {
    openedModel();
    fillCache();
    model().cleanupTools().measurePackageDownloads(true);
    settle();
    // Being measured and having something to offer are separate answers: the measurement finishes
    // here, yet nothing is offered although the cache holds files.
    EXPECT_TRUE(model().cleanupTools().packageDownloadsMeasured());
    EXPECT_EQ(model().cleanupTools().packageDownloads(), std::nullopt) << "no apt-get here";

    installAptGet();
    model().cleanupTools().measurePackageDownloads(true);
    settle();
    EXPECT_EQ(model().cleanupTools().packageDownloads(), (Files{12288, 2}));
}

TEST_F(PackageDownloadsModel, TheHelperRunsAptGetCleanAsRootAndTheFilesAreMeasuredAgain) {
    openedModel();
    fillCache();
    installAptGet();
    model().cleanupTools().measurePackageDownloads(true);
    settle();
    // Only calls made from here on belong to the clean, so the check is for one more call rather
    // than for a fixed total.
    const auto before = pkexec.calls().size();

    model().cleanupTools().cleanPackageDownloads();
    settle();
    const auto calls = pkexec.calls();
    ASSERT_EQ(calls.size(), before + 1);
    // pkexec is given the helper and a single verb. The helper starts apt-get itself, which is why
    // "clean" appears in the other record.
    EXPECT_EQ(calls.back(),
              (std::vector<std::string>{KESTRIN_SYSHELPER_EXECUTABLE, "clean-package-downloads"}));
    EXPECT_EQ(aptGetCalls(), "clean|");
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::cleanup),
              "apt-get clean removed 2 package files (12.3 KB) it had downloaded. Installed "
              "software was not changed.");
    EXPECT_TRUE(existsInSystem("/var/cache/apt/archives/lock"));
    // An emptied cache is reported as nullopt and not as zero files, so the offer disappears.
    EXPECT_EQ(model().cleanupTools().packageDownloads(), std::nullopt) << "nothing left to offer";
    EXPECT_FALSE(model().actionGate().working());
    EXPECT_FALSE(model().cleanupTools().cleaningPackageDownloads());
    const auto audit = audited("native-command");
    ASSERT_FALSE(audit.empty());
    // The audit names the equivalent command a user would type, not the helper call that was
    // recorded above. Its bytes are the 12288 measured before the clean, all of which went.
    EXPECT_EQ(audit.front().target, "sudo apt-get clean");
    EXPECT_EQ(audit.front().outcome, AuditOutcome::succeeded);
    EXPECT_EQ(audit.front().bytes, 12288);
}

TEST_F(PackageDownloadsModel, ADismissedPromptChangesNothingAndSaysSo) {
    openedModel();
    fillCache();
    installAptGet();
    model().cleanupTools().measurePackageDownloads(true);
    settle();
    // The prompt is dismissed only from here on, so the measurement above still finds the files
    // and the failure belongs to the clean alone.
    pkexec.setMode(Mode::dismiss);

    model().cleanupTools().cleanPackageDownloads();
    settle();
    EXPECT_EQ(aptGetCalls(), "");
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::cleanup),
              "Downloaded package files were not removed: Cancelled at "
              "the administrator prompt. Nothing was changed.");
    EXPECT_EQ(model().cleanupTools().packageDownloads(), (Files{12288, 2})) << "still offered";
    const auto audit = audited("native-command");
    ASSERT_FALSE(audit.empty());
    // A cancelled prompt still leaves an audit row, with the outcome failed.
    EXPECT_EQ(audit.front().outcome, AuditOutcome::failed);
}

// One call of the text function: the cache as measured before and after, the reason the command
// stopped, or nullopt if it ran through, and the full sentence expected.
struct ResultCase {
    const char* name;
    Files before;
    Files after;
    std::optional<std::string> failure;
    std::string sentence;
};

TEST(PackageDownloadsText, TheResultSaysWhatWasAndWasNotChanged) {
    // What was removed is the difference of the two measurements. In the partial case 12288 - 4096
    // = 8192 bytes is written as 8.19 KB and 3 - 1 = 2 files, so sizes use units of 1000 and three
    // significant digits. A failure is appended when some files went, and becomes the reason for
    // the refusal when none did. An empty cache has its own sentence, apart from a run that
    // removed nothing.
    const ResultCase cases[] = {
        {"all removed",
         {612'000'000, 182},
         {0, 0},
         std::nullopt,
         "apt-get clean removed 182 package files (612 MB) it had downloaded. Installed software "
         "was not changed."},
        {"one removed",
         {4096, 1},
         {0, 0},
         std::nullopt,
         "apt-get clean removed 1 package file (4.10 KB) it had downloaded. Installed software "
         "was not changed."},
        {"partly, then stopped",
         {12288, 3},
         {4096, 1},
         "E: Could not get lock.",
         "apt-get clean removed 2 package files (8.19 KB) it had downloaded. 1 package file "
         "(4.10 KB) is still there. apt-get clean stopped: E: Could not get lock. Installed "
         "software was not changed."},
        {"refused",
         {12288, 3},
         {12288, 3},
         "Cancelled at the administrator prompt.",
         "Downloaded package files were not removed: Cancelled at the administrator prompt. "
         "Nothing was changed."},
        {"ran, removed nothing",
         {12288, 3},
         {12288, 3},
         std::nullopt,
         "apt-get clean removed no downloaded package files; 3 package files (12.3 KB) are still "
         "there. Nothing was changed."},
        {"nothing there",
         {0, 0},
         {0, 0},
         std::nullopt,
         "There were no downloaded package files to remove. Nothing was changed."},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(PackageDownloadsText::result(each.before, each.after, each.failure),
                  each.sentence)
            << each.name;
    }
}

} // namespace
} // namespace orvane::testing
