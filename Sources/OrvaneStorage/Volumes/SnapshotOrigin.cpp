/*
 * Recognises Timeshift and snapper snapshots by the shape of their paths or names, dates them
 * where it can, and words the advice on deleting them. named() does the matching on text alone;
 * of() adds snapper's date from disk, and fromName() also accepts a bare name or number. The
 * parsing helpers rely on order: shaped() has to accept a text before moment() and number() read
 * digits at fixed places.
 */
#include "OrvaneStorage/Volumes/SnapshotOrigin.hpp"

#include "Platform/SystemFiles.hpp"

#include <ctime>
#include <vector>

namespace orvane {
namespace {

// snapper's record of one snapshot is a few hundred bytes.
constexpr std::size_t infoCap = 64 * 1024;

// Empty parts are dropped, so "/.snapshots//42/snapshot/" gives the same three parts as
// ".snapshots/42/snapshot". The parts are views into `path` and must not outlive its text.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (!part.empty()) {
            parts.push_back(part);
        }
        if (slash == std::string_view::npos) {
            break;
        }
        path.remove_prefix(slash + 1);
    }
    return parts;
}

// Whether `text` has the shape, where 'd' stands for a digit and anything else for itself.
bool shaped(std::string_view text, std::string_view shape) {
    // Equal lengths make the indexing below valid for both texts.
    if (text.size() != shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

// Timeshift names a snapshot by its local time.
constexpr std::string_view timeshiftShape = "dddd-dd-dd_dd-dd-dd";

bool isSnapperNumber(std::string_view text) {
    // Digits only, so the number can bring no slash or ".." into the path of info.xml that of()
    // builds from it.
    return !text.empty() && text.size() <= 9 &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Checks neither the range nor the characters: the caller must have matched the text with shaped()
// first.
int number(std::string_view text, std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "yyyy-MM-dd?HH?mm?ss" at the digits' places, in the local time zone or in UTC; none for a
// moment that does not exist (31 February).
std::optional<Date> moment(std::string_view text, bool utc) {
    std::tm fields{};
    fields.tm_year = number(text, 0, 4) - 1900;
    fields.tm_mon = number(text, 5, 2) - 1;
    fields.tm_mday = number(text, 8, 2);
    fields.tm_hour = number(text, 11, 2);
    fields.tm_min = number(text, 14, 2);
    fields.tm_sec = number(text, 17, 2);
    // Lets mktime work out whether summer time applied at that local moment.
    fields.tm_isdst = -1;
    // The conversion below normalises `fields` in place, so the values asked for are kept for
    // comparison.
    const std::tm asked = fields;
    const std::time_t seconds = utc ? ::timegm(&fields) : std::mktime(&fields);
    // 31 February 2026 comes back as 3 March, so the day differs and the date is refused. The hour
    // is not compared, because mktime may move it when the clock change skipped that local time;
    // an hour of 24 or more still shows up as a changed day.
    if (seconds == static_cast<std::time_t>(-1) || fields.tm_mday != asked.tm_mday ||
        fields.tm_mon != asked.tm_mon || fields.tm_min != asked.tm_min ||
        fields.tm_sec != asked.tm_sec) {
        return std::nullopt;
    }
    return Date(static_cast<double>(seconds));
}

// The <date> of snapper's info.xml, e.g. "2026-12-14 10:00:01", in UTC.
std::optional<Date> snapperDate(const std::string& infoPath) {
    const auto text =
        platform::SystemFiles::read(infoPath, platform::SystemFiles::placedFile(infoCap));
    if (!text) {
        return std::nullopt;
    }
    const auto open = text->find("<date>");
    // Searching from the opening tag ignores an earlier closing tag and keeps the length computed
    // below from going negative.
    const auto close = text->find("</date>", open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) {
        return std::nullopt;
    }
    // 6 is the length of "<date>".
    const std::string_view date = std::string_view(*text).substr(open + 6, close - open - 6);
    if (!shaped(date, "dddd-dd-dd dd:dd:dd")) {
        return std::nullopt;
    }
    return moment(date, true);
}

} // namespace

SnapshotOrigin SnapshotOrigin::of(std::string_view path, const std::string& root) {
    SnapshotOrigin origin = named(path);
    // The root file system's snapshots: its own subvolume is the top level or "@".
    const auto parts = components(path);
    // Accepts ".snapshots/42/snapshot" and "@/.snapshots/42/snapshot". For
    // "home/.snapshots/42/snapshot" the root's info.xml of number 42 would describe a different
    // snapshot, so that one stays undated.
    const bool ofRoot = parts.size() == 3 || (parts.size() == 4 && parts[0] == "@");
    if (origin.tool == Tool::snapper && ofRoot) {
        origin.taken = snapperDate(root + "/.snapshots/" + origin.id + "/info.xml");
    }
    return origin;
}

SnapshotOrigin SnapshotOrigin::named(std::string_view path) {
    const auto parts = components(path);
    // The bound covers `i + 1`; each branch tests `i + 2` itself before reading that part.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if ((parts[i] == "timeshift-btrfs" || parts[i] == "timeshift") &&
            parts[i + 1] == "snapshots" && i + 2 < parts.size() &&
            shaped(parts[i + 2], timeshiftShape)) {
            // A name with the right shape but an impossible date still counts as Timeshift's, only
            // without a date.
            return SnapshotOrigin{Tool::timeshift, std::string(parts[i + 2]),
                                  moment(parts[i + 2], false)};
        }
        if (parts[i] == ".snapshots" && i + 2 < parts.size() && parts[i + 2] == "snapshot" &&
            isSnapperNumber(parts[i + 1])) {
            return SnapshotOrigin{Tool::snapper, std::string(parts[i + 1]), std::nullopt};
        }
    }
    return SnapshotOrigin{};
}

std::optional<SnapshotOrigin> SnapshotOrigin::fromName(std::string_view name) {
    if (shaped(name, timeshiftShape)) {
        return SnapshotOrigin{Tool::timeshift, std::string(name), moment(name, false)};
    }
    if (isSnapperNumber(name)) {
        return SnapshotOrigin{Tool::snapper, std::string(name), std::nullopt};
    }
    // A bare name or number has too few parts for named(), which is why both are tried before the
    // path.
    SnapshotOrigin origin = named(name);
    if (origin.tool == Tool::other) {
        return std::nullopt;
    }
    return origin;
}

std::string SnapshotOrigin::toolName() const {
    switch (tool) {
    case Tool::timeshift:
        return "Timeshift";
    case Tool::snapper:
        return "snapper";
    case Tool::other:
        break;
    }
    return {};
}

std::string SnapshotOrigin::removal() const {
    switch (tool) {
    case Tool::timeshift:
        return "created by Timeshift, which deletes it on its own schedule; delete it sooner in "
               "Timeshift (sudo timeshift --delete --snapshot '" +
               id + "')";
    case Tool::snapper:
        // The id says nothing about the subvolume it belongs to, so the clause mentions -c for
        // those other than the root.
        return "created by snapper, whose cleanup deletes it on its own schedule; delete it "
               "sooner with snapper (sudo snapper delete " +
               id + ", with -c and the configuration's name for a subvolume other than the root)";
    case Tool::other:
        break;
    }
    return "created by another tool; it stays until it is deleted (sudo btrfs subvolume delete)";
}

} // namespace orvane
