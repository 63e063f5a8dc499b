/*
 * Answers who vouches for applications and programs by joining the records of packages, flatpak
 * remotes and snaps with the checksums of packaged programs. Desktop entries go through
 * `signatures`, other programs through `programSignatures`, and `signature` picks between the two
 * for a single path. Both batch methods first gather the packages and programs concerned, then
 * read the package records for all of them together, and last build one answer for each input, in
 * input order. Checksum results exist only for queued programs, so the last pass keeps a counter
 * of its own.
 */
#include "OrvaneStorage/Inventory/InstallationSignatureReader.hpp"

#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "OrvaneStorage/Inventory/FlatpakRemote.hpp"
#include "OrvaneStorage/Inventory/PackageOrigins.hpp"
#include "OrvaneStorage/Inventory/ProgramChecksums.hpp"
#include "OrvaneStorage/Inventory/SnapPublishers.hpp"
#include "Platform/InstalledPackageFiles.hpp"
#include "Platform/ResolvedPath.hpp"
#include "Platform/SystemFiles.hpp"

#include <set>

namespace orvane {
namespace {

constexpr std::string_view updateWaiting = ", an update is waiting";

// What one reading of the system's records knows, shared by every application of a call.
class Records {
public:
    Records(const std::string& systemRoot, const std::set<std::string>& packages, bool anySnap)
        : origins_(PackageOrigins::read(systemRoot, packages)) {
        // Without a snap, `publishers_` stays empty as constructed; `ofApp` consults it for snaps
        // only, so nothing is lost by not reading.
        if (anySnap) {
            publishers_ = SnapPublishers::read(systemRoot);
        }
    }

    const PackageOrigins& origins() const { return origins_; }
    const SnapPublishers& publishers() const { return publishers_; }

private:
    PackageOrigins origins_;
    SnapPublishers publishers_;
};

SignatureInfo vouched(std::string team, std::string signer) {
    return SignatureInfo{SignatureStatus::valid, std::move(team), std::move(signer), {}};
}

SignatureInfo withStatus(SignatureStatus status) {
    return SignatureInfo{status, std::nullopt, std::nullopt, {}};
}

SignatureInfo ofPackage(const std::string& package, const PackageOrigins& origins, bool altered) {
    const auto origin = origins.of(package);
    SignatureInfo info =
        origin && origin->signedRelease
            ? vouched(origin->updateWaiting ? origin->label + std::string(updateWaiting)
                                            : origin->label,
                      package)
            : withStatus(SignatureStatus::unsigned_);
    // Applied last, so a changed program overrides both valid and unsigned. Only the status is
    // replaced: an invalid answer for a package from a signed repository still carries the
    // repository's label and the package's name.
    if (altered) {
        info.status = SignatureStatus::invalid;
    }
    return info;
}

SignatureInfo ofFlatpak(const AppInstallation& installation) {
    const std::string appFolder = "/app/" + installation.name;
    const std::string& location = installation.location;
    // The installation's root is the location without its "/app/<name>" ending:
    // "/var/lib/flatpak/app/org.acme.Tool" gives "/var/lib/flatpak". The ending has to be checked
    // before the subtraction below, which would otherwise cut at a wrong place or wrap around.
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

SignatureInfo ofApp(const InstalledApp& app, const std::optional<std::string>& program,
                    const Records& records, bool altered) {
    if (!app.installation) {
        // A program no package, remote or store owns: nobody vouches for it.
        return withStatus(program ? SignatureStatus::unsigned_ : SignatureStatus::unknown);
    }
    const AppInstallation& installation = *app.installation;
    switch (installation.kind) {
    case AppInstallKind::package:
        return ofPackage(installation.name, records.origins(), altered);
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
    // Reached only by the `program` kind, as the other cases return. Nothing vouches for such an
    // installation, so all that is left to tell is whether it is still there.
    return withStatus(platform::SystemFiles::exists(installation.location)
                          ? SignatureStatus::unsigned_
                          : SignatureStatus::unknown);
}

bool isPackage(const InstalledApp& app) {
    return app.installation && app.installation->kind == AppInstallKind::package;
}

} // namespace

InstallationSignatureReader::InstallationSignatureReader(std::string systemRoot, std::string home)
    : systemRoot_(std::move(systemRoot)), home_(std::move(home)) {}

SignatureInfo InstallationSignatureReader::signature(const std::string& path) const {
    if (path.ends_with(".app")) {
        return SignatureInfo{};
    }
    if (!path.ends_with(".desktop")) {
        // One path in gives one answer out, so `front()` has an element to return.
        return programSignatures({path}).front();
    }
    AppInventory::Options options;
    // The signature is worked out by `signatures` below, so the inventory is told not to examine
    // it while the entry is read.
    options.examineSignatures = false;
    options.packageRoot = systemRoot_;
    const auto app = AppInventory(home_, std::move(options)).readDesktopEntry(path);
    return app ? signatures({*app}).front() : SignatureInfo{};
}

std::vector<SignatureInfo>
InstallationSignatureReader::programSignatures(const std::vector<std::string>& paths) const {
    const ProgramChecksums checksums(systemRoot_);
    std::vector<std::optional<std::string>> programs;
    std::set<std::string, std::less<>> names;
    for (const std::string& path : paths) {
        // A path that does not resolve still takes a slot, which keeps `programs`, `packages` and
        // the result on the same indexes as `paths`.
        programs.push_back(platform::resolvedPath(path));
        if (programs.back()) {
            // The names of all programs are gathered before the package lists are read, so that
            // one reading serves them all.
            const auto listed = checksums.listedNames(*programs.back());
            names.insert(listed.begin(), listed.end());
        }
    }
    const auto owners = platform::InstalledPackageFiles::readPaths(systemRoot_, names);
    std::vector<std::optional<std::string>> packages;
    std::set<std::string> owning;
    std::vector<ProgramChecksums::Program> checked;
    for (const auto& program : programs) {
        std::optional<std::string> package;
        for (const std::string& name :
             program ? checksums.listedNames(*program) : std::vector<std::string>{}) {
            // Assigns and tests in one step: the first listed name with an owner settles the
            // package, and `package` stays empty when none has one.
            if ((package = owners.ownerOf(name))) {
                break;
            }
        }
        // Only owned programs are queued for the checksum test, in the order of the paths; the
        // last loop depends on that order.
        if (package) {
            owning.insert(*package);
            checked.push_back({*package, *program});
        }
        packages.push_back(std::move(package));
    }
    const PackageOrigins origins = PackageOrigins::read(systemRoot_, owning);
    const std::vector<bool> altered = checksums.altered(checked);
    std::vector<SignatureInfo> result;
    // Counts through `altered`, which follows `checked` and not `paths`. With one unowned program
    // followed by two owned ones, `altered` has two results: index 1 takes result 0 and index 2
    // takes result 1.
    std::size_t next = 0;
    for (std::size_t index = 0; index < programs.size(); ++index) {
        if (!programs[index]) {
            result.push_back(withStatus(SignatureStatus::unknown));
        } else if (!packages[index]) {
            result.push_back(withStatus(SignatureStatus::unsigned_));
        } else {
            // The counter moves in this branch only, the one case that was queued.
            result.push_back(ofPackage(*packages[index], origins, altered[next++]));
        }
    }
    return result;
}

std::vector<SignatureInfo>
InstallationSignatureReader::signatures(const std::vector<InstalledApp>& apps) const {
    std::set<std::string> packages;
    bool anySnap = false;
    std::vector<std::optional<std::string>> programs;
    std::vector<ProgramChecksums::Program> checked;
    for (const InstalledApp& app : apps) {
        programs.push_back(app.program() ? platform::resolvedPath(*app.program()) : std::nullopt);
        // The package's origin is wanted even when the main program does not resolve; only the
        // checksum test needs the program.
        if (isPackage(app)) {
            packages.insert(app.installation->name);
            if (programs.back()) {
                checked.push_back({app.installation->name, *programs.back()});
            }
        }
        anySnap = anySnap || (app.installation && app.installation->kind == AppInstallKind::snap);
    }
    const Records records(systemRoot_, packages, anySnap);
    const std::vector<bool> altered = ProgramChecksums(systemRoot_).altered(checked);
    std::vector<SignatureInfo> result;
    result.reserve(apps.size());
    std::size_t next = 0;
    for (std::size_t index = 0; index < apps.size(); ++index) {
        const InstalledApp& app = apps[index];
        // Must stay the same condition as the one that queued a program in the first loop. If the
        // two differed, `next` would drift and applications would receive each other's results.
        const bool checkedHere = isPackage(app) && programs[index];
        // `altered` is indexed only for a queued program; for the others `next` may already equal
        // its size.
        const bool changed = checkedHere && altered[next];
        next += checkedHere ? 1 : 0;
        // Applications that are not desktop entries get the default answer. They cannot upset the
        // counter, since `program()` gives nothing for them and so nothing was queued.
        result.push_back(app.path.ends_with(".desktop")
                             ? ofApp(app, programs[index], records, changed)
                             : SignatureInfo{});
    }
    return result;
}

} // namespace orvane
