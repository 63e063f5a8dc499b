/*
 * Hands out one static pack, built on the first call.
 */
#include "OrvaneStorage/Rules/DefaultRulePack.hpp"

namespace orvane::DefaultRulePack {

const RulePack& pack() {
    static const RulePack builtIn{id, 1, 1, {}};
    return builtIn;
}

} // namespace orvane::DefaultRulePack
