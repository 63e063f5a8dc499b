#pragma once

#include "OrvaneStorage/Rules/RulePack.hpp"

namespace orvane {

// The built-in rule pack, the rule engine's base pack ahead of every extra pack. Built once,
// on first use, and never changed.
namespace DefaultRulePack {

inline constexpr const char* id = "orvane.builtin";

const RulePack& pack();

} // namespace DefaultRulePack
} // namespace orvane
