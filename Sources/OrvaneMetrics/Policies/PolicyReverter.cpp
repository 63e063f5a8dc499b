#include "OrvaneMetrics/Policies/PolicyReverter.hpp"

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneMetrics/Policies/ProcessIdentityCheck.hpp"
#include "Platform/ProcessScheduling.hpp"

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace orvane {
namespace {

struct Entry {
    std::int32_t pid;
    std::uint64_t startTime;
    std::string kind;
};

std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    char buffer[8192];
    ssize_t length = 0;
    while ((length = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 4 * 1024 * 1024) {
        text.append(buffer, static_cast<std::size_t>(length));
    }
    ::close(fd);
    if (length < 0) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::vector<Entry>> decode(const std::string& text) {
    try {
        const auto value = JSONValue::parse(text);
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
    if (pid < 2 || (kind != "throttle" && kind != "background")) {
        return false;
    }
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
    const auto text = readSmallFile(statePath);
    if (!text) {
        return 0;
    }
    const auto entries = decode(*text);
    if (!entries) {
        return 0;
    }
    std::int64_t count = 0;
    for (const auto& entry : *entries) {
        if (revertEntry(entry.pid, entry.startTime, entry.kind)) {
            ++count;
        }
    }
    ::unlink(statePath.c_str());
    return count;
}

} // namespace orvane
