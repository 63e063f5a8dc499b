#pragma once

#include <string>
#include <string_view>

// The ready-made command lines the tool prints for what needs administrator rights.
namespace orvane::cli {

// The system helper "kestrin-syshelper" beside this executable, with symbolic links in the
// executable's path resolved. The file itself is not looked at.
std::string sysHelperPath();

// `text` between single quotes, each single quote inside written as '\''. A text that is not
// UTF-8 is written $'…' instead, its odd bytes as \xHH, so that the printed command still
// names the same file.
std::string shellQuoted(std::string_view text);

} // namespace orvane::cli
