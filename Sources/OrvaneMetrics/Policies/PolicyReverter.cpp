/*
 * Reads a state file, decodes it completely and only then reverts its entries one by one, so a
 * malformed entry is found before any process is touched. The file's minimal decoding is separate
 * from PolicyStateFile and needs fewer fields.
 */
#include "OrvaneMetrics/Policies/PolicyReverter.hpp"

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneMetrics/Policies/ProcessIdentityCheck.hpp"
#include "Platform/ProcessScheduling.hpp"
#include "Platform/SystemFiles.hpp"

#include <csignal>
#include <optional>
#include <unistd.h>
#include <vector>

namespace orvane {
namespace {

// The state file lists a few entries; anything larger is not one.
constexpr std::size_t stateFileCap = 4 * 1024 * 1024;

// The kind stays plain text, so an unknown one costs only its own entry, in revertEntry, and not
// the whole file.
struct Entry {
    std::int32_t pid;
    std::uint64_t startTime;
    std::string kind;
};

std::optional<std::vector<Entry>> decode(const std::string& text) {
    try {
        const auto value = JSONValue::parse(text);
        // The value is not used; a file without it is rejected as not being a state file.
        value.requiredMember<std::int32_t>("ownerPID");
        const auto* list = value["entries"];
        if (list == nullptr || list->arrayValue() == nullptr) {
            return std::nullopt;
        }
        std::vector<Entry> entries;
        for (const auto& item : *list->arrayValue()) {
            entries.push_back(Entry{item.requiredMember<std::int32_t>("pid"),
                                    item.requiredMember<std::uint64_t>("startTime"),
                                    item.requiredMember<std::string>("kind")});
        }
        return entries;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

bool PolicyReverter::revertEntry(std::int32_t pid, std::uint64_t startTime,
                                 const std::string& kind) {
    // Rules out process 1 as well as 0 and negative numbers, which kill-style calls take as
    // process groups.
    if (pid < 2 || (kind != "throttle" && kind != "background")) {
        return false;
    }
    // The start time guards against a reused pid: a newer process with the same number does not
    // match and is left alone.
    auto handle = openVerifiedProcess(ProcessIdentity{pid, startTime});
    if (!handle) {
        return false;
    }
    if (kind == "throttle") {
        return handle->sendSignal(SIGCONT) == platform::ProcessHandle::Result::done;
    }
    return platform::leaveBackgroundBand(pid) == 0;
}

std::int64_t PolicyReverter::revert(const std::filesystem::path& statePath) {
    const auto text = platform::SystemFiles::read(
        statePath, {.cap = stateFileCap, .wholeOrNothing = true, .refuseLinks = true});
    if (!text) {
        return 0;
    }
    const auto entries = decode(*text);
    if (!entries) {
        return 0;
    }
    std::int64_t count = 0;
    // A skipped or failed entry does not stop the rest: three entries, one of whose processes has
    // ended, can give a count of 2.
    for (const auto& entry : *entries) {
        if (revertEntry(entry.pid, entry.startTime, entry.kind)) {
            ++count;
        }
    }
    ::unlink(statePath.c_str());
    return count;
}

} // namespace orvane
