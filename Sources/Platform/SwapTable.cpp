/*
 * Picks the swap files out of the text of the kernel's swap table, line by line, reading only the
 * first two columns of each.
 */
#include "Platform/SwapTable.hpp"

#include "Platform/Internal/KernelEscapes.hpp"

#include <algorithm>
#include <utility>

namespace orvane::platform::SwapTable {
namespace {

// Takes the next field off the front of `line`, which shrinks past it, so repeated calls walk the
// columns. At the end of the line the result is empty.
std::string_view nextField(std::string_view& line) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!line.empty() && isBlank(line.front())) {
        line.remove_prefix(1);
    }
    std::size_t end = 0;
    while (end < line.size() && !isBlank(line[end])) {
        ++end;
    }
    const std::string_view field = line.substr(0, end);
    line.remove_prefix(end);
    return field;
}

} // namespace

std::vector<std::string> swapFiles(std::string_view text) {
    std::vector<std::string> files;
    bool heading = true;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (std::exchange(heading, false)) {
            continue; // "Filename Type Size Used Priority"
        }
        const std::string_view name = nextField(line);
        const std::string_view type = nextField(line);
        if (type == "file" && !name.empty() && name.front() == '/') {
            // Escapes are undone only after the split: a blank inside a name is written as "\040",
            // and decoding it earlier would break the name in two.
            files.push_back(unescapedKernelField(name));
        }
    }
    return files;
}

} // namespace orvane::platform::SwapTable
