/*
 * Builds the user's sentence for a refusal from its case, working the payload into the four cases
 * that carry one.
 */
#include "OrvaneStorage/SystemData/SystemDataRefusal.hpp"

namespace orvane::SystemData {

std::string Refusal::description() const {
    // There is no default label, so a compiler that warns about unhandled enumerators points at a
    // case added without a sentence.
    switch (case_) {
    case Case::protectedName:
        return payload_ + " belongs to the system and is left alone";
    case Case::moveFailed:
        return "it could not be moved: " + payload_;
    case Case::notAbsolute:
        return "not a normalised absolute path";
    case Case::notInRemovableArea:
        return "not inside an area the helper may clean";
    case Case::isAreaItself:
        return "an area itself is never removed, only items inside it";
    case Case::symlinkInPath:
        return "a symbolic link is on the way to the item";
    case Case::missing:
        return "the item no longer exists";
    case Case::protectedBySystem:
        return "the file system marks it immutable: no app can move or delete it until an "
               "administrator clears that mark";
    case Case::managedBySystem:
        return payload_ +
               " belongs to the package manager or the service manager and is left alone";
    case Case::ownedByPackage:
        return "it belongs to the installed package " + payload_ +
               ": remove that package with the package manager instead";
    }
    // Reached only by a value outside the enumerators, since each named case returns above.
    return {};
}

} // namespace orvane::SystemData
