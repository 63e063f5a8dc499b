#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading the arguments of one command: named options, flags and positional words. Flags
// are plain membership tests (exact, case-sensitive, anywhere among the arguments).
namespace orvane::cli {

using Arguments = std::vector<std::string>;

// The argument right after the first one equal to `name`, whatever it is (another option
// included); none when `name` is missing or is the last argument.
std::optional<std::string> option(const Arguments& arguments, std::string_view name);

// Whether some argument equals `flag`.
bool hasFlag(const Arguments& arguments, std::string_view flag);

// The arguments that do not begin with "--", in their order.
std::vector<std::string> positionals(const Arguments& arguments);

// A decimal 64-bit signed integer: an optional "+" or "-", then digits only, no overflow.
std::optional<std::int64_t> wholeNumber(std::string_view text);

// A decimal floating-point number spelled in full ("2.5", "-1e3", "inf", "nan"); no
// surrounding white space. Non-finite values are returned as they are; callers decide.
std::optional<double> decimalNumber(std::string_view text);

} // namespace orvane::cli
