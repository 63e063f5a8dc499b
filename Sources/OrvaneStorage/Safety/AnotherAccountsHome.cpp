/*
 * Tells whether root is working in a home that another account owns, and who owns a given item
 * there. `of` yields an object just in that case, so holding one is the precondition for asking
 * `ownerOf`, which examines the path afresh at each call.
 */
#include "OrvaneStorage/Safety/AnotherAccountsHome.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane {

namespace {

std::string accountName(uid_t uid) {
    // `getpwuid_r` stores the entry's strings in this buffer, so the name is copied into the
    // returned string before the buffer goes. An entry too large for it makes the call fail, and
    // the user id text is used.
    std::vector<char> buffer(16384);
    passwd account{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &account, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_name != nullptr && found->pw_name[0] != '\0') {
        return found->pw_name;
    }
    return "the account with user id " + std::to_string(uid);
}

} // namespace

std::optional<AnotherAccountsHome> AnotherAccountsHome::of(const std::string& home,
                                                           std::uint32_t effectiveUID) {
    struct stat status {};
    if (effectiveUID != 0 || ::lstat(home.c_str(), &status) != 0 || status.st_uid == 0) {
        return std::nullopt;
    }
    return AnotherAccountsHome(home);
}

std::optional<AnotherAccountsHome> AnotherAccountsHome::of(const std::string& home) {
    return of(home, ::geteuid());
}

std::optional<std::string> AnotherAccountsHome::ownerOf(const std::string& path) const {
    struct stat status {};
    // The owner is compared with root, not with the home's owner, so a third account's item in
    // this home is reported under that account's name.
    if (!PathUtil::isSameOrInside(path, home_) || ::lstat(path.c_str(), &status) != 0 ||
        status.st_uid == 0) {
        return std::nullopt;
    }
    return accountName(status.st_uid);
}

std::string AnotherAccountsHome::refusal(const std::string& owner) {
    return "This belongs to " + owner + ": run Kestrin as " + owner +
           " to remove it, so that it goes to their own quarantine, where they can see and "
           "restore it.";
}

std::string AnotherAccountsHome::guard(const std::string& owner) {
    return "Belongs to " + owner + ": run Kestrin as " + owner +
           " to remove it, so that they can see and restore it.";
}

} // namespace orvane
