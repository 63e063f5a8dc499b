/*
 * Compares the MD5 digests of program files with those in dpkg's checksum lists. The work runs in
 * three passes: each program is looked up in its application's package, those not found are looked
 * up in the package whose file list names them, and then the files with a recorded digest are
 * hashed. A failure in any pass leaves a digest empty, which ends as "not altered". The lists read
 * are shared by all programs of one call and dropped after it.
 */
#include "OrvaneStorage/Inventory/ProgramChecksums.hpp"

#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"
#include "Platform/HexDigits.hpp"
#include "Platform/InstalledPackageFiles.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <map>
#include <memory>
#include <openssl/evp.h>
#include <optional>
#include <set>
#include <sys/stat.h>

namespace orvane {
namespace {

// A package's checksum list is at most a few MiB even for the largest packages.
constexpr std::size_t checksumListCap = 64 * 1024 * 1024;
// MD5 gives 16 bytes, two digits each. In a list line the digits take positions 0 to 31, two
// spaces 32 and 33, and the path starts at 34.
constexpr std::size_t hexDigestLength = 32;
constexpr std::string_view checksumSuffix = ".md5sums";

// The folders that merged /usr moved below /usr, leaving a link in their place.
constexpr std::array<std::string_view, 6> mergedFolders{"bin",   "sbin",  "lib",
                                                        "lib32", "lib64", "libx32"};

// The MD5 digest of a regular file in lower-case hexadecimal, as dpkg records it.
std::optional<std::string> md5Of(const std::string& path) {
    // O_NOFOLLOW makes the open fail when the last component is a link, so callers must pass
    // resolved paths. The type is checked on the open descriptor, so it is that of the very file
    // being hashed.
    const platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    // The smart pointer frees the context on each of the early returns below.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
        return std::nullopt;
    }
    // The file is hashed in pieces of up to 65536 bytes, so memory use does not grow with its
    // size.
    std::array<unsigned char, 1 << 16> buffer{};
    while (true) {
        const ssize_t count = platform::FullIO::read(file.get(), buffer.data(), buffer.size());
        // A read error must not end the loop like the end of the file does: the digest of a
        // partial file would differ from the record and report an unchanged program as altered.
        if (count < 0) {
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(count));
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
        return std::nullopt;
    }
    // The buffer has room for the longest digest OpenSSL knows, so only the bytes actually written
    // are turned into text.
    return platform::hexText(std::span(digest).first(length));
}

// What one call knows of the checksum lists: each read at most once.
class ChecksumLists {
public:
    explicit ChecksumLists(const std::string& systemRoot)
        : folder_(systemRoot + std::string(platform::InstalledPackageFiles::listFolder)) {}

    // The digest `package` recorded for the first of `names` its list holds.
    std::optional<std::string> recorded(const std::string& package,
                                        const std::vector<std::string>& names) {
        const auto list = listOf(package);
        if (!list) {
            return std::nullopt;
        }
        for (const std::string_view line : platform::SystemFiles::lines(*list)) {
            // A usable line has at least 35 characters: 32 digits, two spaces and one of path. The
            // size test also keeps substr from being called past the end.
            if (line.size() <= hexDigestLength + 2 || line.substr(hexDigestLength, 2) != "  ") {
                continue;
            }
            const std::string_view path = line.substr(hexDigestLength + 2);
            // The names start with a slash and the listed paths do not: "/usr/bin/vim" has 12
            // characters and "usr/bin/vim" 11. Requiring a difference of exactly one keeps "vim"
            // from matching as a mere ending. The first line that fits any of the names decides.
            if (std::any_of(names.begin(), names.end(), [&](const std::string& name) {
                    return name.size() == path.size() + 1 && name.ends_with(path);
                })) {
                return std::string(line.substr(0, hexDigestLength));
            }
        }
        return std::nullopt;
    }

private:
    // "<package>.md5sums", or the list of the package under its architecture's name.
    const std::optional<std::string>& listOf(const std::string& package) {
        // A list that could not be read is remembered as well, as an empty value, so it is not
        // searched for again.
        if (const auto known = lists_.find(package); known != lists_.end()) {
            return known->second;
        }
        const auto rules = platform::SystemFiles::placedFile(checksumListCap);
        auto list = platform::SystemFiles::read(
            folder_ + "/" + package + std::string(checksumSuffix), rules);
        if (!list) {
            // The folder is listed only once a plain file name has failed, and the listing then
            // serves later packages too.
            if (!folderNames_) {
                folderNames_ = platform::SystemFiles::entries(folder_);
            }
            for (const std::string& name : *folderNames_) {
                // The colon ends the package name: "libc6" finds "libc6:amd64.md5sums" but not
                // "libc6-dev:amd64.md5sums".
                if (name.starts_with(package + ":") && name.ends_with(checksumSuffix)) {
                    list = platform::SystemFiles::read(folder_ + "/" + name, rules);
                    break;
                }
            }
        }
        // Returning a reference is sound because inserting into a std::map does not move its other
        // elements.
        return lists_.emplace(package, std::move(list)).first->second;
    }

    std::string folder_;
    std::map<std::string, std::optional<std::string>> lists_;
    std::optional<std::vector<std::string>> folderNames_;
};

} // namespace

ProgramChecksums::ProgramChecksums(std::string systemRoot) : systemRoot_(std::move(systemRoot)) {}

std::vector<std::string> ProgramChecksums::listedNames(const std::string& path) const {
    std::string name;
    if (systemRoot_.empty()) {
        name = path;
    } else if (path.size() > systemRoot_.size() && path.starts_with(systemRoot_) &&
               path[systemRoot_.size()] == '/') {
        // With the root "/mnt/sys", "/mnt/sys/usr/bin/vim" becomes "/usr/bin/vim", its leading
        // slash kept. "/mnt/system/x" is refused because no slash follows the root.
        name = path.substr(systemRoot_.size());
    } else {
        return {};
    }
    std::vector<std::string> names{name};
    // "/usr/bin/vim" gains the alias "/bin/vim", and "/bin/sh" gains "/usr/bin/sh". The closing
    // slashes keep "lib" from matching "lib64", so at most one alias is added.
    for (const std::string_view folder : mergedFolders) {
        const std::string merged = "/usr/" + std::string(folder) + "/";
        const std::string moved = "/" + std::string(folder) + "/";
        if (name.starts_with(merged)) {
            names.push_back(moved + name.substr(merged.size()));
        } else if (name.starts_with(moved)) {
            names.push_back(merged + name.substr(moved.size()));
        }
    }
    return names;
}

std::vector<bool> ProgramChecksums::altered(const std::vector<Program>& programs) const {
    ChecksumLists lists(systemRoot_);
    // The names and digests run parallel to the programs: the same index means the same program in
    // all three.
    std::vector<std::vector<std::string>> names;
    std::vector<std::optional<std::string>> digests;
    std::set<std::string, std::less<>> unlisted;
    for (const Program& program : programs) {
        names.push_back(listedNames(program.path));
        digests.push_back(lists.recorded(program.package, names.back()));
        if (!digests.back()) {
            unlisted.insert(names.back().begin(), names.back().end());
        }
    }
    if (!unlisted.empty()) {
        // The names of all unresolved programs are asked for together, so one reading of the file
        // lists answers them.
        const auto owners = platform::InstalledPackageFiles::readPaths(systemRoot_, unlisted);
        for (std::size_t index = 0; index < programs.size(); ++index) {
            for (const std::string& name :
                 digests[index] ? std::vector<std::string>{} : names[index]) {
                const auto owner = owners.ownerOf(name);
                // The application's own package has already been searched without success, so only
                // another owner is worth a lookup. The first such owner settles it, even when its
                // list has no digest.
                if (owner && *owner != programs[index].package) {
                    digests[index] = lists.recorded(*owner, names[index]);
                    break;
                }
            }
        }
    }
    std::vector<bool> result;
    result.reserve(programs.size());
    for (std::size_t index = 0; index < programs.size(); ++index) {
        // A program without a recorded digest is not hashed at all, since there would be nothing
        // to compare.
        const auto digest = digests[index] ? md5Of(programs[index].path) : std::nullopt;
        result.push_back(digest && *digest != *digests[index]);
    }
    return result;
}

} // namespace orvane
