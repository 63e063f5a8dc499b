#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orvane {

// Whose account an item lies in, as one user looks: what another person's account owns is
// theirs alone to remove, wherever a scan of the whole computer found it (their home, a
// project folder they share), and root running Kestrin is no exception. Root and the system's
// service accounts own the system's places, which go through the administrator as before.
// The owners of the folders met are kept, so a list of many items in few folders costs few
// calls. Links are never followed; a part that cannot be examined tells nothing.
class AccountOwnership {
public:
    // The first user id of a person's account (Debian's UID_MIN); below it lie root and the
    // system's service accounts.
    static constexpr std::uint32_t firstPersonUID = 1000;

    // For `viewer`, the user the lists are for.
    explicit AccountOwnership(std::uint32_t viewer) : viewer_(viewer) {}

    // Whether the absolute `path`, or a folder on the way to it, belongs to a person's
    // account other than the viewer's.
    bool isAnotherAccounts(std::string_view path);

private:
    bool ownedByAnotherPerson(const std::string& path) const;

    std::uint32_t viewer_;
    std::unordered_map<std::string, bool> folders_;
};

} // namespace orvane
