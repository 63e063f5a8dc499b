#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane::OutputGrammar {

// Any single JSON object, in GBNF with the start rule "root".
extern const std::string_view genericObject;

// Exactly one classification object: "category", "risk", "action", "confidence", "reason",
// "consequence" in that order, the category one of `categories` (inserted verbatim, so names
// must be plain letters and digits). An empty list would leave the category rule without an
// alternative, which llama.cpp misreads; it gives the grammar of the single category
// "unknown" instead. Pure.
std::string classify(const std::vector<std::string>& categories);

} // namespace orvane::OutputGrammar
