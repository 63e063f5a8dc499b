/*
 * Looks up the hardware verification in whichever state is held.
 */
#include "OrvaneCharge/ChargeControlState.hpp"

namespace orvane {

// The pointer refers into this object, so it must not outlive it or a change of value.
const ChargeHardwareVerification* ChargeControlState::verification() const {
    return std::visit(
        [](const auto& state) -> const ChargeHardwareVerification* {
            if constexpr (requires { state.verification; }) {
                return &state.verification;
            } else {
                return nullptr;
            }
        },
        value);
}

} // namespace orvane
