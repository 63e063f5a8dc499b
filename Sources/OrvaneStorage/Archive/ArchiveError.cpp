/*
 * Builds the errors of the archive operations through named factories over one protected
 * constructor. The base class gets the text to show, which is fixed for a stopped run, while the
 * case, message and holders are kept beside it.
 */
#include "OrvaneStorage/Archive/ArchiveError.hpp"

#include <utility>

namespace orvane::ZrkArchive {

namespace {

std::string describe(ArchiveError::Case errorCase, const std::string& message) {
    return errorCase == ArchiveError::Case::stopped ? "Stopped." : message;
}

} // namespace

// The base is built before the members, so describe still reads the full message before it is
// moved into message_.
ArchiveError::ArchiveError(Case errorCase, std::string message,
                           std::vector<OpenFiles::Holder> holders)
    : Error(describe(errorCase, message)), case_(errorCase), message_(std::move(message)),
      holders_(std::move(holders)) {}

ArchiveError ArchiveError::refused(std::string message) {
    return ArchiveError(Case::refused, std::move(message), {});
}

ArchiveError ArchiveError::inUse(std::string message, std::vector<OpenFiles::Holder> holders) {
    return ArchiveError(Case::inUse, std::move(message), std::move(holders));
}

ArchiveError ArchiveError::failed(std::string message) {
    return ArchiveError(Case::failed, std::move(message), {});
}

ArchiveError ArchiveError::stopped() {
    return ArchiveError(Case::stopped, "", {});
}

// Format errors share one case and message, so operator== finds two with different reasons equal.
ArchiveFormatError::ArchiveFormatError(std::string reason)
    : ArchiveError(Case::failed, "The archive cannot be read.", {}), reason_(std::move(reason)) {}

} // namespace orvane::ZrkArchive
