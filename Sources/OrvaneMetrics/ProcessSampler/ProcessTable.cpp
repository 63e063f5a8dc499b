/*
 * Answers each query about the kernel's processes from a newly opened reader and turns the records
 * into KernelProcess values. openReader changes a failed opening into an absent reader, which the
 * queries pass on as an empty list or an absent result. isAlive goes through lookup, so it reads
 * the process again too.
 */
#include "OrvaneMetrics/ProcessSampler/ProcessTable.hpp"

#include "OrvaneCore/Text/UTF8.hpp"
#include "Platform/ProcessReader.hpp"

namespace orvane {
namespace {

KernelProcess kernelProcess(platform::ProcessRecord record) {
    return KernelProcess{ProcessIdentity{record.pid, record.startTime}, record.parentPID,
                         record.effectiveUID, repairedUTF8(record.command), record.isStopped()};
}

std::optional<platform::ProcessReader> openReader() {
    try {
        return platform::ProcessReader();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::vector<KernelProcess> ProcessTable::all() {
    std::vector<KernelProcess> processes;
    auto reader = openReader();
    if (!reader) {
        return processes;
    }
    auto pids = reader->processIDs();
    processes.reserve(pids.size());
    for (pid_t pid : pids) {
        // A process that ended after the listing is simply left out.
        if (auto record = reader->read(pid)) {
            processes.push_back(kernelProcess(std::move(*record)));
        }
    }
    return processes;
}

std::optional<KernelProcess> ProcessTable::lookup(std::int32_t pid) {
    auto reader = openReader();
    if (!reader) {
        return std::nullopt;
    }
    auto record = reader->read(pid);
    if (!record) {
        return std::nullopt;
    }
    return kernelProcess(std::move(*record));
}

bool ProcessTable::isAlive(const ProcessIdentity& identity) {
    auto process = lookup(identity.pid);
    // The identity includes the start time, so a newer process that has taken over the id does not
    // count as the old one still running.
    return process && process->identity == identity;
}

std::optional<std::string> ProcessTable::executablePath(std::int32_t pid) {
    auto reader = openReader();
    return reader ? reader->executablePath(pid) : std::nullopt;
}

} // namespace orvane
