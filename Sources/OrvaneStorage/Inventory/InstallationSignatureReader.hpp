#pragma once

#include "OrvaneStorage/Inventory/SignatureReader.hpp"

#include <string>
#include <vector>

namespace orvane {

// Who vouches for an application here, where files carry no code signatures: the source it
// was installed from.
// - A package is `valid` when the repository it came from has a signed release file, with the
//   repository's name as `teamID` ("Debian") and the package as `signingID`; while that
//   repository carries a newer version than the installed one, the name says so ("Debian,
//   an update is waiting"). It is `unsigned` when it came from a file or an unsigned
//   repository (PackageOrigins). It is `invalid` when its main program no longer has the
//   checksum that the package listing that program recorded (ProgramChecksums), whatever
//   its source.
// - A flatpak is `valid` with its remote's name when flatpak verifies that remote's GPG
//   signatures, `unsigned` otherwise (FlatpakRemote).
// - A snap is `valid` with its publisher when the store's assertions name one, `unsigned`
//   otherwise (SnapPublishers).
// - An AppImage, a program folder or a program that no package or remote owns is `unsigned`.
// - `unknown` only where the application's program, or its installation, is not there to be
//   examined.
// A bundle is never signed here: its path answers `unknown`.
class InstallationSignatureReader final : public SignatureReader {
public:
    // The system's records below `systemRoot` ("" for the running system); `home` holds the
    // user's own flatpak installation.
    InstallationSignatureReader(std::string systemRoot, std::string home);

    // A desktop entry's application, as `signatures` tells it, or a program (a start-up
    // item's) by the package that installed it.
    SignatureInfo signature(const std::string& path) const override;
    // Reads dpkg's and APT's records once for every package among `apps`, the snaps'
    // assertions once when there is a snap, and checks each package's main program.
    std::vector<SignatureInfo> signatures(const std::vector<InstalledApp>& apps) const override;

    // The programs at `paths` (start-up items' programs), each by the package whose file list
    // holds it, in one reading of the records for all of them.
    std::vector<SignatureInfo> programSignatures(const std::vector<std::string>& paths) const;

private:
    std::string systemRoot_;
    std::string home_;
};

} // namespace orvane
