/*
 * Builds GBNF grammars that limit what a model can generate: a constant one for any JSON object
 * and one for a classification. The latter is joined from fixed text and lists of allowed names,
 * and the order matters because each piece relies on its neighbour for the line break between
 * rules.
 */
#include "OrvaneAI/Output/OutputGrammar.hpp"

#include "OrvaneCore/Records/Confidence.hpp"

#include <array>

namespace orvane::OutputGrammar {

namespace {

constexpr std::string_view genericObjectText =
    R"gbnf(root ::= object
value ::= object | array | gstring | gnumber | "true" | "false" | "null"
object ::= "{" gws (gstring gws ":" gws value (gws "," gws gstring gws ":" gws value)*)? gws "}"
array ::= "[" gws (value (gws "," gws value)*)? gws "]"
gstring ::= "\"" ([^"\\\x00-\x1F] | "\\" (["\\/bfnrt] | "u" [0-9a-fA-F]{4}))* "\""
gnumber ::= "-"? ("0" | [1-9] [0-9]*) ("." [0-9]+)? ([eE] [-+]? [0-9]+)?
gws ::= [ \t\n]{0,4})gbnf";

// Ends in the middle of the category rule, so the category alternatives must be appended directly
// after it.
constexpr std::string_view classifyHead =
    R"gbnf(root ::= "{" ws "\"category\"" ws ":" ws category ws "," ws "\"risk\"" ws ":" ws risk ws "," ws "\"action\"" ws ":" ws action ws "," ws "\"confidence\"" ws ":" ws conf ws "," ws "\"reason\"" ws ":" ws tinystring ws "," ws "\"consequence\"" ws ":" ws tinystring ws "}"
category ::= )gbnf";

// Opens with a line break to end the confidence rule before it. Its limit of 140 stays below the
// 200 characters OutputParser keeps.
constexpr std::string_view tinyStringRule = R"gbnf(
tinystring ::= "\"" char{0,140} "\"")gbnf";

constexpr std::string_view classifyTail = R"gbnf(ws ::= [ \t\n]{0,4}
string ::= "\"" char{0,600} "\""
shortstring ::= "\"" char{0,200} "\""
char ::= [^"\\\x00-\x1F] | "\\" (["\\/bfnrt] | "u" [0-9a-fA-F]{4})
number ::= "-"? ("0" | [1-9] [0-9]{0,14}) ("." [0-9]{1,6})?
integer ::= "0" | [1-9] [0-9]{0,5}
boolean ::= "true" | "false"
strings ::= "[" ws (shortstring (ws "," ws shortstring){0,7})? ws "]")gbnf";

// Each name as the GBNF literal of the JSON string holding it, joined with " | ".
template <typename Names> std::string alternatives(const Names& names) {
    std::string result;
    for (const auto& name : names) {
        if (!result.empty()) {
            result += " | ";
        }
        // The outer quotes delimit the GBNF literal and the escaped ones are the JSON quotes: safe
        // becomes "\"safe\"".
        result += R"("\")";
        result += name;
        result += R"(\"")";
    }
    return result;
}

} // namespace

const std::string_view genericObject = genericObjectText;

std::string classify(const std::vector<std::string>& categories) {
    static const std::vector<std::string> fallback{"unknown"};
    // OutputParser must accept each of these names, or an answer the grammar allows would be
    // refused.
    constexpr std::array<std::string_view, 5> risks{"safe", "low", "medium", "high", "protected"};
    constexpr std::array<std::string_view, 3> actions{"remove", "offer", "keep"};
    std::array<std::string_view, 3> confidences{};
    // The bound comes from allConfidences, so the array above must have the same number of
    // elements.
    for (std::size_t index = 0; index < allConfidences.size(); ++index) {
        confidences[index] = rawValue(allConfidences[index]);
    }

    std::string grammar(classifyHead);
    grammar += alternatives(categories.empty() ? fallback : categories);
    grammar += "\nrisk ::= ";
    grammar += alternatives(risks);
    grammar += "\naction ::= ";
    grammar += alternatives(actions);
    grammar += "\nconf ::= ";
    grammar += alternatives(confidences);
    grammar += tinyStringRule;
    grammar += '\n';
    grammar += classifyTail;
    return grammar;
}

} // namespace orvane::OutputGrammar
