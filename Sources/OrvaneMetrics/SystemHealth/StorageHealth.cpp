/*
 * Finds the physical disk behind a mount point, asks smartctl about it and turns the JSON answer
 * into a health report. The basic check resolves the disk with wholeDisk, runs the tool and hands
 * its output to parse; an early failure becomes an "unknown" report with a note. That note also
 * steers what follows: the check that takes a helper compares it with needsHelperNote before
 * asking, and isWorthRetrying uses it to tell passing failures from lasting ones. Changing a
 * note's text at one place only would break these comparisons.
 */
#include "OrvaneMetrics/SystemHealth/StorageHealth.hpp"

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneMetrics/System/Tool.hpp"
#include "Platform/SystemFiles.hpp"

#include <fstream>
#include <sstream>
#include <vector>

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Relative on purpose: joining a path that starts with "/" to root would discard root.
constexpr const char* smartctlPath = "usr/sbin/smartctl";
// smartctl's exit status is a set of bits; these two mean it could not parse its command
// line or open the device, so nothing it printed is about the drive.
constexpr int commandLineFailed = 1 << 0;
// A status of 2 has this bit set and is rejected, while 64 has neither bit and its output is still
// parsed.
constexpr int deviceOpenFailed = 1 << 1;

StorageHealthReport unknownReport(Date now, std::string note) {
    StorageHealthReport report;
    report.verdict = StorageHealthReport::Verdict::unknown;
    report.checkedAt = now;
    report.note = std::move(note);
    return report;
}

// The mount table escapes blanks and backslashes as octal.
std::string unescapedMountField(std::string_view field) {
    std::string text;
    for (std::size_t index = 0; index < field.size(); ++index) {
        // Three characters must follow the backslash. In "/mnt/My\040Disk" the digits give 0*64 +
        // 4*8 + 0 = 32, a blank; a backslash without three octal digits is copied as it stands.
        if (field[index] == '\\' && index + 3 < field.size()) {
            auto digits = field.substr(index + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string_view::npos) {
                text.push_back(static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 +
                                                 (digits[2] - '0')));
                // Skips the three digits; the loop's own step then passes the backslash.
                index += 3;
                continue;
            }
        }
        text.push_back(field[index]);
    }
    return text;
}

// Accepts null so that a lookup of a missing key can be passed straight in and comes out as
// absent.
std::optional<double> number(const JSONValue* value) {
    return value ? value->numberValue() : std::nullopt;
}

} // namespace

std::optional<std::string> StorageHealth::wholeDisk(const std::string& mountPoint,
                                                    const fs::path& root) {
    std::ifstream mounts(root / "proc/self/mountinfo");
    std::string line;
    std::optional<std::string> majorMinor;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, base, mountedAt;
        if (!(fields >> id >> parent >> device >> base >> mountedAt)) {
            continue;
        }
        // The last mount at a point hides the earlier ones.
        if (unescapedMountField(mountedAt) == mountPoint) {
            // No break here, since a later line may mount something else over the same point.
            majorMinor = device;
        }
    }
    if (!majorMinor) {
        return std::nullopt;
    }
    // /sys/dev/block/<major:minor> names the block device; a partition's parent folder in
    // the block class is its whole disk.
    std::error_code error;
    const fs::path link = root / "sys/dev/block" / *majorMinor;
    auto target = fs::read_symlink(link, error);
    // A file system without a block device, such as tmpfs, has no link here and so no disk.
    if (error) {
        return std::nullopt;
    }
    // The link's target is relative to the folder that holds it. Resolving it as text, without
    // following further links, keeps the result below root.
    const fs::path device = (link.parent_path() / target).lexically_normal();
    // The kernel puts a "partition" file only in a partition's folder. For
    // .../block/nvme0n1/nvme0n1p2 the parent gives "nvme0n1", with no need to know how partition
    // names are built.
    if (fs::exists(device / "partition", error)) {
        return device.parent_path().filename().string();
    }
    return device.filename().string();
}

StorageHealthReport StorageHealth::check(const std::string& mountPoint, const fs::path& root) {
    const std::string failure = "smartctl did not return information for " + mountPoint;
    auto disk = wholeDisk(mountPoint, root);
    if (!disk) {
        return unknownReport(Date::now(), failure);
    }
    // Stays absent when "removable" cannot be read; parse then does not treat the drive as
    // internal.
    std::optional<bool> internal;
    if (auto removable =
            platform::SystemFiles::firstLine(root / "sys/block" / *disk / "removable")) {
        std::error_code error;
        auto devicePath = fs::canonical(root / "sys/block" / *disk, error).string();
        // USB hard disks often report "0" for removable, so the resolved device path is searched
        // for a USB bus as well.
        internal = *removable == "0" && devicePath.find("/usb") == std::string::npos;
    }
    auto result = Tool::run(root / smartctlPath, {"--json", "--all", "/dev/" + *disk}, 15);
    // Must come before the general failure test, which covers the same bit and would replace this
    // note with one that isWorthRetrying accepts.
    if (result && !result->timedOut && (result->status & deviceOpenFailed) != 0 &&
        result->output.find("Permission denied") != std::string::npos) {
        return unknownReport(Date::now(), needsHelperNote);
    }
    if (!result || result->timedOut ||
        (result->status & (commandLineFailed | deviceOpenFailed)) != 0) {
        return unknownReport(Date::now(), failure);
    }
    return parse(result->output, Date::now(), internal);
}

StorageHealthReport StorageHealth::check(const std::string& mountPoint, const fs::path& root,
                                         const AskHelper& askHelper) {
    auto report = check(mountPoint, root);
    // The question carries no mount point, so it is put for "/" alone, and only after the direct
    // attempt was denied permission.
    if (report.note != needsHelperNote || mountPoint != "/" || !askHelper) {
        return report;
    }
    const auto reply = askHelper();
    if (!reply) {
        return report;
    }
    if (reply->refusedThisUser) {
        report.note = helperRefusedNote;
        return report;
    }
    if (reply->report) {
        try {
            // The helper's report replaces the local one whole, including its time and note.
            return reply->report->decode<StorageHealthReport>();
        } catch (const JSONError&) {
            // A helper of another version: what this user can see stands.
        }
    }
    return report;
}

bool StorageHealth::isWorthRetrying(const StorageHealthReport& report) {
    // Asking again cannot change a missing permission or a refusal, so those two notes end the
    // retries. Verdicts other than unknown count as answers.
    return report.verdict == StorageHealthReport::Verdict::unknown &&
           report.note != needsHelperNote && report.note != helperRefusedNote;
}

StorageHealthReport StorageHealth::parse(std::string_view json, Date now,
                                         std::optional<bool> isInternal) {
    JSONValue document;
    try {
        document = JSONValue::parse(json);
    } catch (const std::exception&) {
        return unknownReport(now, "Unreadable smartctl output");
    }
    // Valid JSON that is not an object, such as a bare list, would have no keys to look up.
    if (!document.objectValue()) {
        return unknownReport(now, "Unreadable smartctl output");
    }
    StorageHealthReport report;
    report.checkedAt = now;
    const JSONValue* status = document["smart_status"];
    const JSONValue* passed = status ? (*status)["passed"] : nullptr;
    const JSONValue* attributes = document["nvme_smart_health_information_log"];
    const bool hasAttributes = attributes && attributes->objectValue();
    // No smart_status at all leaves notSupported; a status without a true or false "passed"
    // becomes unknown.
    auto verdict = StorageHealthReport::Verdict::notSupported;
    if (passed && passed->boolValue()) {
        verdict = *passed->boolValue() ? StorageHealthReport::Verdict::verified
                                       : StorageHealthReport::Verdict::failing;
    } else if (status) {
        verdict = StorageHealthReport::Verdict::unknown;
    }
    bool missedInternal = false;
    // Silence from an internal drive is taken as a passing failure. The verdict turns to unknown,
    // which makes isWorthRetrying answer yes. An absent isInternal does not equal true, so such a
    // drive stays notSupported.
    if (verdict == StorageHealthReport::Verdict::notSupported && isInternal == true &&
        !hasAttributes) {
        verdict = StorageHealthReport::Verdict::unknown;
        missedInternal = true;
    }
    report.verdict = verdict;
    if (const JSONValue* device = document["device"]) {
        const JSONValue* name = (*device)["name"];
        if (name && name->stringValue()) {
            const std::string& text = *name->stringValue();
            report.device = text.starts_with("/dev/") ? text.substr(5) : text;
        }
        if (const JSONValue* protocol = (*device)["protocol"];
            protocol && protocol->stringValue() && *protocol->stringValue() == "NVMe") {
            report.isSolidState = true;
        }
    }
    // Placed after the protocol test so that a stated rate has the last word: 0 means solid state,
    // 7200 a spinning disk. With neither key the field keeps its default.
    if (auto rotation = number(document["rotation_rate"])) {
        report.isSolidState = *rotation == 0;
    }
    report.isInternal = isInternal;
    if (hasAttributes) {
        const JSONValue& log = *attributes;
        report.percentageUsed = number(log["percentage_used"]);
        report.availableSparePercent = number(log["available_spare"]);
        if (auto celsius = number(log["temperature"])) {
            // The bound of a sensible reading, 200 to 400 kelvin.
            const double kelvin = *celsius + 273.15;
            // In Celsius the accepted range is above -73.15 and below 126.85: 38 becomes 311.15
            // kelvin and is kept. A reading outside leaves the temperature absent.
            if (kelvin > 200 && kelvin < 400) {
                report.temperatureCelsius = *celsius;
            }
        }
        report.powerOnHours = number(log["power_on_hours"]);
        report.powerCycles = number(log["power_cycles"]);
        report.unsafeShutdowns = number(log["unsafe_shutdowns"]);
        report.mediaErrors = number(log["media_errors"]);
        if (auto units = number(log["data_units_written"])) {
            // NVMe counts data in units of 1,000 blocks of 512 bytes, so 2 units are 1,024,000
            // bytes.
            report.dataWrittenBytes = *units * 512000;
        }
    }
    if (missedInternal) {
        report.note = "smartctl returned no SMART data for the internal drive just now (this "
                      "happens when the system is under heavy disk load). Kestrin will try again.";
    } else if (verdict == StorageHealthReport::Verdict::notSupported) {
        report.note = "This device does not report SMART status (common for external enclosures).";
    } else {
        report.note = "Overall SMART verdict as reported by smartctl.";
    }
    // Appended, not assigned, so the sentence about the verdict stays. It cannot follow the retry
    // note, which requires that there were no attributes.
    if (hasAttributes) {
        report.note += " NVMe attributes come from smartctl's device-specific keys, which the "
                       "drive maker does not guarantee.";
    }
    return report;
}

} // namespace orvane
