/*
 * Checks how StorageHealth turns smartctl's JSON into a report with a verdict, readings and a
 * note, and how it finds the disk to ask about. The parse tests feed in strings and a fixed time.
 * The disk tests build a mount table, sysfs links and a shell script posing as smartctl below a
 * temporary root, so that the way from mount point to partition to whole disk runs without real
 * hardware. When smartctl is denied access to the disk, check turns to a helper callback, whose
 * reply decides the report or its note.
 */
#include "OrvaneMetrics/SystemHealth/StorageHealth.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using Verdict = StorageHealthReport::Verdict;
// A fixed time passed in by the tests, so checkedAt can be compared exactly.
const Date now(1'700'000'000);

// Starts with a space because it is appended to another sentence. It is expected whenever the NVMe
// log is present, even an empty one.
const char* const nvmeTail = " NVMe attributes come from smartctl's device-specific keys, which "
                             "the drive maker does not guarantee.";

TEST(StorageHealth, AnNVMeDriveWithItsAttributes) {
    auto report = StorageHealth::parse(R"({
        "device": {"name": "/dev/nvme0n1", "protocol": "NVMe"},
        "smart_status": {"passed": true},
        "nvme_smart_health_information_log": {
            "percentage_used": 3, "available_spare": 100, "temperature": 37,
            "power_on_hours": 1234, "power_cycles": 56, "unsafe_shutdowns": 7,
            "media_errors": 0, "data_units_written": 1000}})",
                                       now, true);
    EXPECT_EQ(report.verdict, Verdict::verified);
    // The /dev/ prefix is removed from the name.
    EXPECT_EQ(report.device, "nvme0n1");
    // The input has no rotation_rate, so the NVMe data alone must be enough to call the drive
    // solid state.
    EXPECT_EQ(report.isSolidState, true);
    EXPECT_EQ(report.isInternal, true);
    EXPECT_EQ(report.percentageUsed, 3);
    EXPECT_EQ(report.availableSparePercent, 100);
    EXPECT_EQ(report.temperatureCelsius, 37);
    EXPECT_EQ(report.powerOnHours, 1234);
    EXPECT_EQ(report.powerCycles, 56);
    EXPECT_EQ(report.unsafeShutdowns, 7);
    EXPECT_EQ(report.mediaErrors, 0);
    // NVMe counts data in units of 1000 blocks of 512 bytes, so 1000 units are 512,000,000 bytes.
    EXPECT_EQ(report.dataWrittenBytes, 1000.0 * 512000);
    EXPECT_EQ(report.checkedAt, now);
    EXPECT_EQ(report.note,
              std::string("Overall SMART verdict as reported by smartctl.") + nvmeTail);
}

TEST(StorageHealth, VerdictsAndNotes) {
    // An empty internal value means that the caller does not know whether the drive is internal.
    struct Case {
        const char* json;
        std::optional<bool> internal;
        Verdict verdict;
        std::string note;
    };
    const std::string enclosure =
        "This device does not report SMART status (common for external enclosures).";
    const std::string heavyLoad =
        "smartctl returned no SMART data for the internal drive just now (this happens when the "
        "system is under heavy disk load). Kestrin will try again.";
    // Without smart_status, an external drive is notSupported but an internal one is unknown,
    // since its data may come on a later try. An NVMe log without smart_status gives notSupported
    // even for an internal drive. A smart_status without passed stays unknown, and valid JSON that
    // is not an object is treated like text that does not parse.
    const Case cases[] = {
        {R"({"smart_status": {"passed": false}, "rotation_rate": 7200})", false, Verdict::failing,
         "Overall SMART verdict as reported by smartctl."},
        {R"({"device": {"name": "/dev/sdb"}})", false, Verdict::notSupported, enclosure},
        {R"({"device": {"name": "/dev/sda"}})", true, Verdict::unknown, heavyLoad},
        {R"({"nvme_smart_health_information_log": {}})", true, Verdict::notSupported,
         enclosure + nvmeTail},
        {R"({"smart_status": {}})", std::nullopt, Verdict::unknown,
         "Overall SMART verdict as reported by smartctl."},
        {R"([1, 2])", true, Verdict::unknown, "Unreadable smartctl output"},
        {R"(not json)", true, Verdict::unknown, "Unreadable smartctl output"},
    };
    for (const auto& test : cases) {
        auto report = StorageHealth::parse(test.json, now, test.internal);
        EXPECT_EQ(report.verdict, test.verdict) << test.json;
        EXPECT_EQ(report.note, test.note) << test.json;
    }
    // A nonzero rotation rate marks a spinning disk, so the answer is false and not empty.
    EXPECT_EQ(StorageHealth::parse(R"({"rotation_rate": 7200})", now).isSolidState, false);
}

TEST(StorageHealth, TemperaturesOutsideSenseAreDropped) {
    for (double celsius : {-123.15, 176.85}) { // 150 and 450 kelvin
        // to_string writes plain decimals such as -123.150000, which is a valid JSON number, so a
        // missing temperature is due to the range and not to a parse failure.
        auto report =
            StorageHealth::parse(R"({"nvme_smart_health_information_log": {"temperature": )" +
                                     std::to_string(celsius) + "}}",
                                 now);
        EXPECT_EQ(report.temperatureCelsius, std::nullopt) << celsius;
    }
}

TEST(StorageHealth, TheDiskBehindAMountPoint) {
    testing::TemporaryFolder root;
    auto write = [&](const std::string& relative, const std::string& text) {
        auto path = root.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    };
    // The third field is the device number and the fifth the mount point. The kernel writes a
    // space in a path as \040, which has to be decoded before "/media/my disk" can match.
    write("proc/self/mountinfo", "22 1 259:2 / / rw - ext4 /dev/nvme0n1p2 rw\n"
                                 "30 22 8:17 / /media/my\\040disk rw - ext4 /dev/sdb1 rw\n");
    // In sysfs a file named partition exists only in a partition's folder. It tells that the whole
    // disk is the folder above.
    write("sys/devices/pci0/nvme/nvme0n1/nvme0n1p2/partition", "2\n");
    write("sys/devices/pci0/usb1/sdb/sdb1/partition", "1\n");
    std::filesystem::create_directories(root.path() / "sys/dev/block");
    // The link is relative to sys/dev/block, so two steps up lead to sys. For "/" the way is
    // 259:2, then nvme0n1p2, then its parent nvme0n1.
    std::filesystem::create_symlink("../../devices/pci0/nvme/nvme0n1/nvme0n1p2",
                                    root.path() / "sys/dev/block/259:2");
    std::filesystem::create_symlink("../../devices/pci0/usb1/sdb/sdb1",
                                    root.path() / "sys/dev/block/8:17");
    EXPECT_EQ(StorageHealth::wholeDisk("/", root.path()), "nvme0n1");
    EXPECT_EQ(StorageHealth::wholeDisk("/media/my disk", root.path()), "sdb");
    // Only an exact mount point matches: the path does not fall back to the disk of "/".
    EXPECT_EQ(StorageHealth::wholeDisk("/elsewhere", root.path()), std::nullopt);

    // An unknown disk still gives a report, with the reason in its note.
    auto missing = StorageHealth::check("/elsewhere", root.path());
    EXPECT_EQ(missing.verdict, Verdict::unknown);
    EXPECT_EQ(missing.note, "smartctl did not return information for /elsewhere");
}

// smartctl run as a user who may not open the disk: the report says what would read it and
// is not worth asking again every two minutes.
TEST(StorageHealth, ADriveThisUserMayNotOpenNeedsTheHelper) {
    testing::TemporaryFolder root;
    auto write = [&](const std::string& relative, const std::string& text) {
        auto path = root.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    };
    write("proc/self/mountinfo", "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n");
    write("sys/devices/pci0/ata1/sda/sda2/partition", "2\n");
    write("sys/block/sda/removable", "0\n");
    std::filesystem::create_directories(root.path() / "sys/dev/block");
    std::filesystem::create_symlink("../../devices/pci0/ata1/sda/sda2",
                                    root.path() / "sys/dev/block/8:2");
    // Installs a script that prints the given output and exits with the given status. The quoted
    // EOF keeps the shell from expanding anything in the JSON. Each call overwrites the last
    // script, so the order of these calls and the checks matters.
    const auto smartctl = [&](const std::string& output, int status) {
        write("usr/sbin/smartctl",
              "#!/bin/sh\ncat <<'EOF'\n" + output + "\nEOF\nexit " + std::to_string(status) + "\n");
        // A newly written file has no execute permission, and without it the script could not be
        // run.
        std::filesystem::permissions(root.path() / "usr/sbin/smartctl",
                                     std::filesystem::perms(0755));
    };

    // Status 2 means that smartctl could not open the device. The message text is what identifies
    // a lack of permission, as the last case here returns the same status without it.
    smartctl(R"({"smartctl":{"messages":[{"string":"Smartctl open device: /dev/sda failed: )"
             R"(Permission denied","severity":"error"}],"exit_status":2}})",
             2);
    const auto closed = StorageHealth::check("/", root.path());
    EXPECT_EQ(closed.verdict, Verdict::unknown);
    EXPECT_EQ(closed.note, "Drive health needs the system helper: install it under Settings "
                           "› System helper");
    EXPECT_FALSE(StorageHealth::isWorthRetrying(closed));

    // The installed helper reads it as root; a helper that refuses this user says so.
    StorageHealthReport helpers;
    helpers.verdict = Verdict::verified;
    helpers.device = "sda";
    helpers.checkedAt = now;
    helpers.note = "Overall SMART verdict as reported by smartctl.";
    // Runs check with a helper that gives a fixed reply. The script still denies access during
    // these calls, which is why the helper's reply matters.
    const auto asked = [&](std::optional<StorageHealth::HelperReply> reply) {
        return StorageHealth::check("/", root.path(), [reply] { return reply; });
    };
    StorageHealth::HelperReply answered;
    answered.report = toJSON(helpers);
    // The whole report must survive the trip through JSON, including its own checkedAt, which is
    // not replaced by the current time.
    EXPECT_EQ(asked(answered), helpers);
    // No report and a true second field stand for a helper that refuses this user, which gets a
    // different note from having no helper.
    const auto refused = asked(StorageHealth::HelperReply{std::nullopt, true});
    EXPECT_EQ(refused.note, "Drive health needs the system helper, which answers only "
                            "administrator accounts of this computer");
    EXPECT_FALSE(StorageHealth::isWorthRetrying(refused));
    EXPECT_EQ(asked(std::nullopt).note, closed.note) << "no helper installed";
    // A reply that cannot be read as a report counts as no reply, so the advice to install the
    // helper returns.
    EXPECT_EQ(asked(StorageHealth::HelperReply{JSONValue("nonsense"), false}).note, closed.note);

    // A rotation rate of 0 is how smartctl reports a solid state drive. With access granted, the
    // report comes straight from the script's output.
    smartctl(R"({"device":{"name":"/dev/sda","protocol":"ATA"},"rotation_rate":0,)"
             R"("smart_status":{"passed":true}})",
             0);
    const auto open = StorageHealth::check("/", root.path());
    EXPECT_EQ(open.verdict, Verdict::verified);
    EXPECT_EQ(open.device, "sda");
    EXPECT_EQ(open.isInternal, true);

    // The same status 2, but with no message about permission, is taken as a passing failure and
    // may be tried again.
    smartctl("{}", 2);
    const auto failed = StorageHealth::check("/", root.path());
    EXPECT_EQ(failed.note, "smartctl did not return information for /");
    EXPECT_TRUE(StorageHealth::isWorthRetrying(failed));
}

TEST(StorageHealth, TheRealMachineAnswersWithoutFailing) {
    // The outcome depends on the machine, so the test asks only for what holds in any case: a note
    // that is not empty.
    auto report = StorageHealth::check("/");
    EXPECT_FALSE(report.note.empty());
}

} // namespace
} // namespace orvane
