#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <string_view>

// How the tool writes: its result on standard output, progress on standard error.
namespace orvane::cli {

// Writes `text` to standard output exactly as given.
void printText(std::string_view text);

// The pretty form of `document` (members in key order, "/" unescaped) and one newline, on
// standard output.
void printJSON(const JSONValue& document);

// One whole line on standard error, written in one piece, with its newline added.
void printProgress(std::string_view line);

// Flushes standard output and ends the process at once with status 0, leaving engines,
// threads and databases as they are; with status 1 and a sentence on standard error when
// the answer could not be written.
[[noreturn]] void endSuccessfully();

// Flushes standard output and ends the process through the ordinary exit with `status`, or
// with 1 in place of 0 when the answer could not be written.
[[noreturn]] void endWithStatus(int status);

} // namespace orvane::cli
