#include "OrvaneStorage/Inventory/InstallationSignatureReader.hpp"

#include "OrvaneStorage/Inventory/FlatpakRemote.hpp"
#include "OrvaneStorage/Inventory/PackageOrigins.hpp"
#include "OrvaneStorage/Inventory/SnapPublishers.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"
#include "Platform/HexDigits.hpp"
#include "Platform/InstalledPackageFiles.hpp"
#include "Platform/SystemFiles.hpp"

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <set>
#include <sys/stat.h>

namespace orvane {
namespace {

// A package's checksum list is at most a few MiB even for the largest packages.
constexpr std::size_t checksumListCap = 64 * 1024 * 1024;
constexpr std::size_t hexDigestLength = 32;

std::optional<std::string> resolved(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> target(::realpath(path.c_str(), nullptr),
                                                             &std::free);
    return target ? std::optional<std::string>(target.get()) : std::nullopt;
}

// The MD5 digest of a regular file in lower-case hexadecimal, as dpkg records it.
std::optional<std::string> md5Of(const std::string& path) {
    const platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
        return std::nullopt;
    }
    std::array<unsigned char, 1 << 16> buffer{};
    while (true) {
        const ssize_t count = platform::FullIO::read(file.get(), buffer.data(), buffer.size());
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
    return platform::hexText(std::span(digest).first(length));
}

// What one reading of the system's records knows, shared by every application of a call.
class Records {
public:
    Records(const std::string& systemRoot, const std::vector<InstalledApp>& apps)
        : systemRoot_(systemRoot) {
        std::set<std::string> packages;
        bool anySnap = false;
        for (const InstalledApp& app : apps) {
            if (app.installation && app.installation->kind == AppInstallKind::package) {
                packages.insert(app.installation->name);
            }
            anySnap =
                anySnap || (app.installation && app.installation->kind == AppInstallKind::snap);
        }
        origins_ = PackageOrigins::read(systemRoot, packages);
        if (anySnap) {
            publishers_ = SnapPublishers::read(systemRoot);
        }
    }

    const PackageOrigins& origins() const { return origins_; }
    const SnapPublishers& publishers() const { return publishers_; }

    // Whether the package's record of `program`'s checksum no longer matches the file; false
    // when it records none (a program made at installation, or no list at all).
    bool altered(const std::string& package, const std::string& program) const {
        const auto list = checksumList(package);
        if (!list) {
            return false;
        }
        for (const std::string_view line : platform::SystemFiles::lines(*list)) {
            // "<32 hex digits>  <path without its leading slash>"
            if (line.size() <= hexDigestLength + 2 || line.substr(hexDigestLength, 2) != "  " ||
                "/" + std::string(line.substr(hexDigestLength + 2)) != program) {
                continue;
            }
            const auto digest = md5Of(program);
            return digest && *digest != line.substr(0, hexDigestLength);
        }
        return false;
    }

private:
    // "<package>.md5sums", or the list of the package under its architecture's name.
    std::optional<std::string> checksumList(const std::string& package) const {
        const std::string folder =
            systemRoot_ + std::string(platform::InstalledPackageFiles::listFolder);
        if (auto list =
                platform::SystemFiles::read(folder + "/" + package + ".md5sums",
                                            platform::SystemFiles::placedFile(checksumListCap))) {
            return list;
        }
        if (!folderNames_) {
            folderNames_ = platform::SystemFiles::entries(folder);
        }
        for (const std::string& name : *folderNames_) {
            if (name.starts_with(package + ":") && name.ends_with(".md5sums")) {
                return platform::SystemFiles::read(
                    folder + "/" + name, platform::SystemFiles::placedFile(checksumListCap));
            }
        }
        return std::nullopt;
    }

    const std::string& systemRoot_;
    PackageOrigins origins_;
    SnapPublishers publishers_;
    mutable std::optional<std::vector<std::string>> folderNames_;
};

SignatureInfo vouched(std::string team, std::string signer) {
    return SignatureInfo{SignatureStatus::valid, std::move(team), std::move(signer), {}};
}

SignatureInfo withStatus(SignatureStatus status) {
    return SignatureInfo{status, std::nullopt, std::nullopt, {}};
}

SignatureInfo ofPackage(const std::string& package, const std::optional<std::string>& program,
                        const Records& records) {
    const auto origin = records.origins().of(package);
    SignatureInfo info = origin && origin->signedRelease ? vouched(origin->label, package)
                                                         : withStatus(SignatureStatus::unsigned_);
    if (program && records.altered(package, *program)) {
        info.status = SignatureStatus::invalid;
    }
    return info;
}

SignatureInfo ofFlatpak(const AppInstallation& installation) {
    const std::string appFolder = "/app/" + installation.name;
    const std::string& location = installation.location;
    if (!location.ends_with(appFolder) || !platform::SystemFiles::exists(location)) {
        return withStatus(SignatureStatus::unknown);
    }
    const auto remote = FlatpakRemote::of(location.substr(0, location.size() - appFolder.size()),
                                          installation.name);
    if (!remote || !remote->verified) {
        return withStatus(SignatureStatus::unsigned_);
    }
    return vouched(remote->name, installation.name);
}

SignatureInfo ofApp(const InstalledApp& app, const Records& records) {
    const auto program = app.program() ? resolved(*app.program()) : std::nullopt;
    if (!app.installation) {
        // A program no package, remote or store owns: nobody vouches for it.
        return withStatus(program ? SignatureStatus::unsigned_ : SignatureStatus::unknown);
    }
    const AppInstallation& installation = *app.installation;
    switch (installation.kind) {
    case AppInstallKind::package:
        return ofPackage(installation.name, program, records);
    case AppInstallKind::flatpak:
        return ofFlatpak(installation);
    case AppInstallKind::snap:
        if (auto publisher = records.publishers().of(installation.name)) {
            return vouched(std::move(*publisher), installation.name);
        }
        return withStatus(SignatureStatus::unsigned_);
    case AppInstallKind::program:
        break;
    }
    return withStatus(platform::SystemFiles::exists(installation.location)
                          ? SignatureStatus::unsigned_
                          : SignatureStatus::unknown);
}

} // namespace

InstallationSignatureReader::InstallationSignatureReader(std::string systemRoot)
    : systemRoot_(std::move(systemRoot)) {}

SignatureInfo InstallationSignatureReader::signature(const std::string&) const {
    return SignatureInfo{};
}

std::vector<SignatureInfo>
InstallationSignatureReader::signatures(const std::vector<InstalledApp>& apps) const {
    const Records records(systemRoot_, apps);
    std::vector<SignatureInfo> result;
    result.reserve(apps.size());
    for (const InstalledApp& app : apps) {
        result.push_back(app.path.ends_with(".desktop") ? ofApp(app, records) : SignatureInfo{});
    }
    return result;
}

} // namespace orvane
