#pragma once

#include <string>

namespace orvane::SystemData {

// Why one item may not be removed by the system helper, with the sentence the user sees.
class Refusal {
public:
    enum class Case {
        protectedName,
        moveFailed,
        notAbsolute,
        notInRemovableArea,
        isAreaItself,
        symlinkInPath,
        missing,
        protectedBySystem,
        managedBySystem,
        ownedByPackage,
    };

    // The item's name marks it as the system's own (or the product's).
    static Refusal protectedName(std::string name) {
        return Refusal(Case::protectedName, std::move(name));
    }
    static Refusal moveFailed(std::string reason) {
        return Refusal(Case::moveFailed, std::move(reason));
    }
    static Refusal notAbsolute() { return Refusal(Case::notAbsolute, {}); }
    static Refusal notInRemovableArea() { return Refusal(Case::notInRemovableArea, {}); }
    static Refusal isAreaItself() { return Refusal(Case::isAreaItself, {}); }
    static Refusal symlinkInPath() { return Refusal(Case::symlinkInPath, {}); }
    static Refusal missing() { return Refusal(Case::missing, {}); }
    // Here: the item or its folder is immutable or append-only, so not even root may move it.
    static Refusal protectedBySystem() { return Refusal(Case::protectedBySystem, {}); }

    // Here: the package manager or the service manager keeps the item for itself.
    static Refusal managedBySystem(std::string name) {
        return Refusal(Case::managedBySystem, std::move(name));
    }
    // Here: an installed package lists the item or something inside it.
    static Refusal ownedByPackage(std::string package) {
        return Refusal(Case::ownedByPackage, std::move(package));
    }

    Case refusalCase() const { return case_; }
    // The name of protectedName and managedBySystem, the reason of moveFailed, the package of
    // ownedByPackage, empty otherwise.
    const std::string& payload() const { return payload_; }

    // The sentence shown to the user unchanged.
    std::string description() const;

    friend bool operator==(const Refusal&, const Refusal&) = default;

private:
    Refusal(Case refusalCase, std::string payload)
        : case_(refusalCase), payload_(std::move(payload)) {}

    Case case_;
    std::string payload_;
};

} // namespace orvane::SystemData
