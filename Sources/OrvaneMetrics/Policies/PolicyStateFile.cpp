/*
 * Names, finds, writes and reads the state files and names their lock files. One prefix ties these
 * together: path builds the name, all and orphanLocks recognise it, and lockPath appends the
 * suffix that orphanLocks strips again, so a change to the naming must be made in all of them.
 * write and load are counterparts through encoded and decode. Taking and releasing the locks is
 * left to the callers.
 */
#include "OrvaneMetrics/Policies/PolicyStateFile.hpp"

#include "OrvaneCore/Paths/AtomicFile.hpp"
#include "Platform/SystemFiles.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

namespace orvane {
namespace {

constexpr std::string_view sharedName = "active-policies.json";
// Does not cover the shared name, which has a dot where this has its last hyphen; all() therefore
// tests for both.
constexpr std::string_view ownedPrefix = "active-policies-";
constexpr std::size_t sizeLimit = 4 * 1024 * 1024;

} // namespace

std::filesystem::path PolicyStateFile::path(const std::filesystem::path& dataRoot,
                                            std::int32_t owner) {
    return dataRoot / (std::string(ownedPrefix) + std::to_string(owner) + ".json");
}

std::vector<std::filesystem::path> PolicyStateFile::all(const std::filesystem::path& dataRoot) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception. Lock files do not match, as they end in ".lock".
    for (const auto& entry : std::filesystem::directory_iterator(dataRoot, error)) {
        const auto name = entry.path().filename().string();
        if (name == sharedName || (name.starts_with(ownedPrefix) && name.ends_with(".json"))) {
            files.push_back(entry.path());
        }
    }
    // Directory order is unspecified, so sorting makes the result repeatable. The order is by
    // text, not number: the file of pid 10 comes before that of pid 9.
    std::sort(files.begin(), files.end());
    return files;
}

std::filesystem::path PolicyStateFile::lockPath(const std::filesystem::path& statePath) {
    return statePath.string() + ".lock";
}

std::vector<std::filesystem::path>
PolicyStateFile::orphanLocks(const std::filesystem::path& dataRoot) {
    constexpr std::string_view lockSuffix = ".json.lock";
    std::vector<std::filesystem::path> locks;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dataRoot, error)) {
        const auto name = entry.path().filename().string();
        if (!name.starts_with(ownedPrefix) || !name.ends_with(lockSuffix)) {
            continue;
        }
        std::error_code missing;
        // Only ".lock" is cut off: "active-policies-77.json.lock" leads to
        // "active-policies-77.json".
        const auto state =
            dataRoot / name.substr(0, name.size() - std::string_view(".lock").size());
        // When the check itself fails, existence is unknown and the lock is not reported; only a
        // state file known to be absent makes it an orphan.
        if (!std::filesystem::exists(state, missing) && !missing) {
            locks.push_back(entry.path());
        }
    }
    std::sort(locks.begin(), locks.end());
    return locks;
}

std::string PolicyStateFile::encoded() const {
    JSONValue::Array list;
    list.reserve(entries.size());
    for (const auto& entry : entries) {
        list.push_back(toJSON(entry));
    }
    const auto text = JSONValue(JSONValue::Object{{"entries", JSONValue(std::move(list))},
                                                  {"ownerPID", ownerPID},
                                                  {"version", version}})
                          .serialized();
    // In compact JSON a slash can only stand inside a string.
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        // JSON allows an escaped slash, and a parser reads it back as a plain one, so "a/b" is
        // stored as "a\/b" and survives the round trip.
        if (c == '/') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

void PolicyStateFile::write(const std::filesystem::path& to) const {
    // This throws std::filesystem::filesystem_error, which derives from std::system_error, so
    // callers need to catch only the one type.
    std::filesystem::create_directories(to.parent_path());
    if (const std::error_code error = AtomicFile::write(to, encoded(), 0600)) {
        throw std::system_error(error, "cannot replace " + to.string());
    }
}

std::optional<PolicyStateFile> PolicyStateFile::decode(const std::string& text) {
    try {
        const auto value = JSONValue::parse(text);
        PolicyStateFile file;
        file.version = value.requiredMember<std::int64_t>("version");
        file.ownerPID = value.requiredMember<std::int32_t>("ownerPID");
        // One entry that does not decode fails the whole file, unlike in PolicyReverter, which
        // skips kinds it does not know.
        file.entries = value.requiredMember<std::vector<ActivePolicy>>("entries");
        return file;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<PolicyStateFile> PolicyStateFile::load(const std::filesystem::path& from) {
    const std::optional<std::string> text = platform::SystemFiles::read(
        from.string(), {.cap = sizeLimit, .wholeOrNothing = true, .refuseLinks = true});
    if (!text) {
        return std::nullopt;
    }
    return decode(*text);
}

} // namespace orvane
