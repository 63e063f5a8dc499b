/*
 * Turns a failed restore or purge into one sentence: notAllowed passes on the reason it was built
 * with, the other cases have fixed wording.
 */
#include "OrvaneStorage/SystemQuarantine/RestoreFailure.hpp"

namespace orvane::SystemData {

std::string RestoreFailure::description() const {
    switch (case_) {
    case Case::notAllowed:
        return reason_;
    case Case::notInQuarantine:
        return "this item is not in the system quarantine";
    case Case::originalLocationTaken:
        return "something else is at the original location now";
    case Case::parentMissing:
        return "the folder it came from no longer exists";
    case Case::failed:
        return "the move back failed";
    }
    // Reached only if case_ holds no listed enumerator.
    return reason_;
}

} // namespace orvane::SystemData
