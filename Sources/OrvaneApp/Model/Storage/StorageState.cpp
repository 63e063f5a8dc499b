/*
 * Fills the state's system quarantine from the manifest for a given root, by default the system
 * quarantine's own.
 */
#include "OrvaneApp/Model/Storage/StorageState.hpp"

#include "OrvaneStorage/SystemQuarantine/SystemQuarantine.hpp"

namespace orvane {

StorageState::StorageState() : StorageState(SystemData::quarantineRoot()) {}

StorageState::StorageState(std::string_view systemQuarantineRoot)
    : systemQuarantine(SystemData::manifest("", systemQuarantineRoot)) {}

} // namespace orvane
