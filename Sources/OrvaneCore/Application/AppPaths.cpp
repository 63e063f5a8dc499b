#include "OrvaneCore/Application/AppPaths.hpp"

#include "OrvaneCore/Application/DataFolderError.hpp"
#include "Platform/HomeFolder.hpp"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane {
namespace {

void makeFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw DataFolderError(folder, error);
    }
}

std::optional<std::filesystem::path> absolutePath(const std::optional<std::string>& text) {
    // Relative values are ignored, as the base directory convention asks: they would
    // put the data wherever the process happens to run.
    if (!text || text->empty() || text->front() != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(*text);
}

std::optional<std::string> passwordDatabaseHome() {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || found->pw_dir == nullptr) {
            return std::nullopt;
        }
        return std::string(found->pw_dir);
    }
}

// Root, and the nearest existing part of `folder` is owned by someone else.
bool asRootInAnotherAccountsFolder(const std::filesystem::path& folder) {
    if (::geteuid() != 0) {
        return false;
    }
    for (auto at = folder; !at.empty(); at = at.parent_path()) {
        struct stat status {};
        if (::lstat(at.c_str(), &status) == 0) {
            return status.st_uid != 0;
        }
        if (at == at.root_path()) {
            break;
        }
    }
    return false;
}

} // namespace

AppPaths::UserDirectoryLookup AppPaths::UserDirectoryLookup::system() {
    return {
        [](const std::string& name) -> std::optional<std::string> {
            // secure_getenv: a set-user-id helper must not take its data folder from
            // whoever started it.
            const char* value = secure_getenv(name.c_str());
            if (value == nullptr) {
                return std::nullopt;
            }
            return std::string(value);
        },
        passwordDatabaseHome,
        asRootInAnotherAccountsFolder,
    };
}

AppPaths AppPaths::defaultPaths() {
    // Resolved once, here: the quarantine's moves open the data folder by descriptors that
    // never follow a link, so a home reached through one ("/home → var/home") would lock
    // every move out.
    return AppPaths(
        platform::resolvedPath(defaultPaths(UserDirectoryLookup::system()).root.string()));
}

AppPaths AppPaths::defaultPaths(const UserDirectoryLookup& lookup) {
    const auto accountFolder = [&lookup] {
        // With neither a home variable nor an account entry there is no user folder at all;
        // "/" keeps the path absolute, and ensure then fails for an ordinary user, which the
        // callers already handle.
        return absolutePath(lookup.accountHome()).value_or("/") / ".local" / "share" / "Kestrin";
    };
    std::optional<std::filesystem::path> chosen;
    if (auto dataHome = absolutePath(lookup.environment("XDG_DATA_HOME"))) {
        chosen = *dataHome / "Kestrin";
    } else if (auto home = absolutePath(lookup.environment("HOME"))) {
        chosen = *home / ".local" / "share" / "Kestrin";
    }
    if (!chosen || (lookup.isAnotherAccountsAsRoot && lookup.isAnotherAccountsAsRoot(*chosen))) {
        return AppPaths(accountFolder());
    }
    return AppPaths(*chosen);
}

void AppPaths::ensureRoot() const {
    if (root.has_parent_path()) {
        std::filesystem::create_directories(root.parent_path());
    }
    // Private from its first moment: nobody else may list the folder in between.
    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::filesystem::filesystem_error("cannot make the data folder", root,
                                                std::error_code(errno, std::generic_category()));
    }
}

void AppPaths::ensure() const {
    ensureRoot();
    for (const auto& folder : {root, quarantine(), models(), rulePacks(), diagnostics()}) {
        makeFolder(folder);
    }
    std::error_code ignored;
    std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ignored);
}

} // namespace orvane
