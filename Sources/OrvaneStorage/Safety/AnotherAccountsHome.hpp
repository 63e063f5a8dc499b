#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// Root acting on another account's home folder (run with that account's HOME, as "sudo -E"
// does): root keeps its own data folder, so what it moved would lie in root's quarantine,
// where the account can neither see nor restore it. Such items are left for their owner:
// removal refuses them and the list says to run Kestrin as that account, whose own quarantine
// keeps them with their owner. What root itself owns there stays root's to move and restore.
class AnotherAccountsHome {
public:
    // The home as root sees it, or none when this process is not root or `home` is root's
    // (owned by root, or unreadable).
    static std::optional<AnotherAccountsHome> of(const std::string& home,
                                                 std::uint32_t effectiveUID);
    static std::optional<AnotherAccountsHome> of(const std::string& home);

    // The account name that owns the item at `path` inside the home when that is not root:
    // the sentence's "<user>" (the user id where no account has it); none for an item root
    // owns, one outside the home, or one that cannot be examined. Links are not followed.
    std::optional<std::string> ownerOf(const std::string& path) const;

    // Why removal refuses an item of `owner`'s.
    static std::string refusal(const std::string& owner);
    // The list's guard for it: removal is blocked while root runs Kestrin.
    static std::string guard(const std::string& owner);

private:
    explicit AnotherAccountsHome(std::string home) : home_(std::move(home)) {}

    std::string home_;
};

} // namespace orvane
