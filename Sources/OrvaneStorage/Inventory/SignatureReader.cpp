/*
 * Provides the default batch answer, which asks the virtual single-path method once per
 * application and keeps their order, and the factory for the platform's reader. A reader that can
 * share work between applications overrides the batch method.
 */
#include "OrvaneStorage/Inventory/SignatureReader.hpp"

#include "OrvaneStorage/Inventory/InstallationSignatureReader.hpp"

namespace orvane {

std::vector<SignatureInfo>
SignatureReader::signatures(const std::vector<InstalledApp>& apps) const {
    std::vector<SignatureInfo> result;
    result.reserve(apps.size());
    for (const InstalledApp& app : apps) {
        result.push_back(signature(app.path));
    }
    return result;
}

std::shared_ptr<const SignatureReader>
SignatureReader::platformDefault(const std::string& systemRoot, const std::string& home) {
    return std::make_shared<InstallationSignatureReader>(systemRoot, home);
}

} // namespace orvane
