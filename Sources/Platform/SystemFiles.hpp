#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading the kernel's small text files below a root folder ("/" on the machine, a fixture
// tree in tests). Every read is bounded and fails softly: samplers never fail as a whole.
namespace orvane::platform::SystemFiles {

// `absolute` ("/proc/stat") below `root`.
std::string under(const std::string& root, std::string_view absolute);

// How much a read takes and what it refuses.
struct ReadRules {
    // Bytes read at the most.
    std::size_t cap = 4u << 20;
    // A file longer than `cap` is absent rather than cut, for texts that mean nothing in part.
    bool wholeOrNothing = false;
    // A link in the last place of the path is refused, for files others may be able to replace.
    bool refuseLinks = false;
    // Anything but a regular file (a FIFO, a device, a folder) is refused unread.
    bool regularOnly = false;
};

// The rules for a file others may have placed, read whole: a regular file of at most `cap`
// bytes, not reached through a final link.
ReadRules placedFile(std::size_t cap);

// The file's content, at most `cap` bytes; absent when it cannot be read.
std::optional<std::string> read(const std::string& path, std::size_t cap = 4u << 20);
// The file's content as `rules` allow; absent when it cannot be read or they refuse it.
std::optional<std::string> read(const std::string& path, const ReadRules& rules);

// The first line without its line break and surrounding blanks (and the NUL that ends a
// device-tree string).
std::optional<std::string> firstLine(const std::string& path);
// The first line as firstLine reads it; absent when it is empty too.
std::optional<std::string> nonEmptyLine(const std::string& path);

// A whole decimal or "0x" hexadecimal number that fills the first line.
std::optional<std::uint64_t> unsignedNumber(const std::string& path);
std::optional<std::int64_t> signedNumber(const std::string& path);

// Parses a whole unsigned decimal number that fills `text`.
std::optional<std::uint64_t> parseUnsigned(std::string_view text);

// The names in a folder, "." and ".." left out, in ascending byte order; empty when the
// folder cannot be read.
std::vector<std::string> entries(const std::string& folder);
// The same of the folder open as `folderFD`, which stays open where it is; absent when it
// cannot be listed.
std::optional<std::vector<std::string>> entries(int folderFD);

// Whether `path` leads to something, following symbolic links.
bool exists(const std::string& path);

// Whether `path` names an entry, a symbolic link counting as itself even where it leads
// nowhere.
bool entryExists(const std::string& path);

// Splits at runs of spaces and tabs.
std::vector<std::string_view> fields(std::string_view line);

std::vector<std::string_view> lines(std::string_view text);

} // namespace orvane::platform::SystemFiles
