#include "OrvaneStorage/Content/UserDocuments.hpp"

#include "OrvaneCore/Text/LetterCase.hpp"
#include "Platform/DirectoryStream.hpp"

#include <algorithm>
#include <array>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace orvane::UserDocuments {

namespace {

constexpr std::array<std::string_view, 21> documentEndings{
    ".odt",     ".ods", ".odp",    ".odg",       ".doc", ".docx",  ".xls",
    ".xlsx",    ".ppt", ".pptx",   ".pdf",       ".rtf", ".pages", ".numbers",
    ".gnucash", ".kmy", ".ledger", ".beancount", ".sav", ".save",  ".savegame"};

} // namespace

bool isDocumentName(std::string_view name) {
    const std::string lower = lowercased(name);
    return lower.starts_with("save") ||
           std::any_of(documentEndings.begin(), documentEndings.end(),
                       [&](std::string_view ending) { return lower.ends_with(ending); });
}

std::optional<std::string> firstInside(const std::string& path, std::int64_t maxEntries) {
    std::vector<std::string> level{path};
    std::int64_t seen = 0;
    while (!level.empty()) {
        std::vector<std::string> next;
        for (const std::string& folder : level) {
            const platform::DirectoryStream stream(::opendir(folder.c_str()));
            if (!stream) {
                continue;
            }
            std::vector<std::string> names;
            while (const struct dirent* entry = ::readdir(stream.get())) {
                const std::string_view name = entry->d_name;
                if (name != "." && name != "..") {
                    names.emplace_back(name);
                }
            }
            std::sort(names.begin(), names.end());
            for (const std::string& name : names) {
                if (++seen > maxEntries) {
                    return std::nullopt;
                }
                const std::string child = folder + "/" + name;
                struct stat status {};
                if (::lstat(child.c_str(), &status) != 0) {
                    continue;
                }
                if (S_ISREG(status.st_mode) && isDocumentName(name)) {
                    return child;
                }
                if (S_ISDIR(status.st_mode)) {
                    next.push_back(child);
                }
            }
        }
        level = std::move(next);
    }
    return std::nullopt;
}

} // namespace orvane::UserDocuments
