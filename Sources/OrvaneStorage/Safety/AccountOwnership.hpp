#pragma once

#include "Platform/PersonUIDRange.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orvane {

// Whose account an item lies in, as one user looks: what another person's account owns is
// theirs alone to remove, wherever a scan of the whole computer found it (their home, a
// project folder they share), and root running Kestrin is no exception. Root and the system's
// service accounts own the system's places, which go through the administrator as before, and
// so do the accounts above the persons' range (`nobody`, the ids of containers).
// The owners of the folders met are kept, so a list of many items in few folders costs few
// calls. Links are never followed; a part that cannot be examined tells nothing.
class AccountOwnership {
public:
    // For `viewer`, the user the lists are for; `persons` are the user ids of persons'
    // accounts.
    explicit AccountOwnership(
        std::uint32_t viewer,
        platform::PersonUIDRange persons = platform::PersonUIDRange::fromLoginDefinitions())
        : viewer_(viewer), persons_(persons) {}

    // Whether the absolute `path`, or a folder on the way to it, belongs to a person's
    // account other than the viewer's.
    bool isAnotherAccounts(std::string_view path);

private:
    bool ownedByAnotherPerson(const std::string& path) const;

    std::uint32_t viewer_;
    platform::PersonUIDRange persons_;
    std::unordered_map<std::string, bool> folders_;
};

} // namespace orvane
