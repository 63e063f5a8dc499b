#pragma once

#include "OrvaneStorage/Inventory/InstalledApp.hpp"

#include <memory>
#include <string>
#include <vector>

namespace orvane {

// Tells who vouches for installed code. A bundle's reader checks the code signature at a
// path; this platform signs no files, so its reader answers for a desktop entry's application
// from what installed it instead (InstallationSignatureReader). Tests give readers of their own.
class SignatureReader {
public:
    virtual ~SignatureReader() = default;
    // The signature of the bundle at `path`.
    virtual SignatureInfo signature(const std::string& path) const = 0;
    // The signatures of desktop entries' applications, one for each of `apps` in its order:
    // one reading of the system's records serves them all. By default each application's
    // signature of its path.
    virtual std::vector<SignatureInfo> signatures(const std::vector<InstalledApp>& apps) const;

    // The reader of this platform for the system below `systemRoot` ("" for the running
    // system) and the user of `home`.
    static std::shared_ptr<const SignatureReader> platformDefault(const std::string& systemRoot,
                                                                  const std::string& home);
};

} // namespace orvane
