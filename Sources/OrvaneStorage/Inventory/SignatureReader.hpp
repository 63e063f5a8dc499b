#pragma once

#include "OrvaneStorage/Inventory/InstalledApp.hpp"

#include <memory>
#include <string>

namespace orvane {

// Checks the code signature of the code at a path. This platform signs no code, so the
// default reader answers `unknown` (no team, no signing identifier, no groups) for every
// path; tests give a reader of their own.
class SignatureReader {
public:
    virtual ~SignatureReader() = default;
    virtual SignatureInfo signature(const std::string& path) const = 0;

    // The reader of this platform.
    static std::shared_ptr<const SignatureReader> platformDefault();
};

} // namespace orvane
