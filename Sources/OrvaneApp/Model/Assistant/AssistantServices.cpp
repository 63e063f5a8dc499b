/*
 * Gathers what the assistant needs from this machine and build; fields not set here keep their
 * declared defaults.
 */
#include "OrvaneApp/Model/Assistant/AssistantServices.hpp"

#include "OrvaneApp/Model/Shell/LoginName.hpp"

#include <unistd.h>

namespace orvane {

namespace {

std::uint64_t machineMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    // sysconf reports failure as -1, which would turn into a huge unsigned size.
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

} // namespace

AssistantServices AssistantServices::standard() {
    AssistantServices services;
    services.pinned = PinnedModel::bundled();
    services.physicalMemory = machineMemory();
    services.userName = loginName();
    return services;
}

} // namespace orvane
