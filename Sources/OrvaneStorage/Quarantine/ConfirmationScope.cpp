/*
 * Turns the object of a destructive operation into a short text: an operation word, a colon and a
 * digest over one line per item. The public functions differ only in the word and the lines they
 * build; digest() then makes the result independent of the order in which the items were given.
 * Asking and checking must therefore build identical lines, and a change to a prefix or separator
 * here changes every text that contains it.
 */
#include "OrvaneStorage/Quarantine/ConfirmationScope.hpp"

#include "OrvaneStorage/Safety/ActionTarget.hpp"
#include "OrvaneStorage/Safety/CanonicalText.hpp"
#include "Platform/HexDigits.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <openssl/evp.h>

namespace orvane::ConfirmationScope {

namespace {

std::vector<std::string> idLines(const std::vector<std::int64_t>& itemIDs) {
    std::vector<std::string> lines;
    lines.reserve(itemIDs.size());
    for (const std::int64_t id : itemIDs) {
        lines.push_back(std::to_string(id));
    }
    return lines;
}

} // namespace

std::string digest(std::vector<std::string> lines) {
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(lines.size());
    for (std::string& line : lines) {
        // std::move is only a cast here: the composed key is computed from the line before the
        // pair takes over its content.
        keyed.emplace_back(CanonicalText::composed(line), std::move(line));
    }
    // Composed UTF-8 in byte order is the order of Unicode scalar values.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string joined;
    // The composed form decides only the order. The original bytes are hashed, so two spellings of
    // one path sort alike but give different digests, and a repeated line counts twice.
    for (std::size_t index = 0; index < keyed.size(); ++index) {
        if (index > 0) {
            joined += '\n';
        }
        joined += keyed[index].second;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> hash{};
    unsigned int length = 0;
    EVP_Digest(joined.data(), joined.size(), hash.data(), &length, EVP_sha256(), nullptr);
    return platform::hexText(std::span(hash).first(8));
}

std::string targetLine(const ActionTarget& target) {
    return target.id + "|" + target.path;
}

std::string forQuarantine(const std::vector<ActionTarget>& targets) {
    std::vector<std::string> lines;
    lines.reserve(targets.size());
    for (const ActionTarget& target : targets) {
        lines.push_back(targetLine(target));
    }
    return "cleanup:" + digest(std::move(lines));
}

// The ids are sorted as text, not as numbers: {9, 10} and {10, 9} both hash "10", a line feed and
// "9".
std::string forRestore(const std::vector<std::int64_t>& itemIDs) {
    return "restore:" + digest(idLines(itemIDs));
}

std::string forPurge(const std::vector<std::int64_t>& itemIDs) {
    return "purge:" + digest(idLines(itemIDs));
}

std::string forPermanentDelete(const ActionTarget& target) {
    return "delete-permanent:" + digest({targetLine(target)});
}

// The folder line is added even when no folder was chosen, as a bare "into|", so a chosen folder
// changes the digest.
std::string forRestoreUnjournalled(const std::vector<std::string>& keys,
                                   const std::optional<std::string>& intoFolder) {
    std::vector<std::string> lines;
    lines.reserve(keys.size() + 1);
    for (const std::string& key : keys) {
        lines.push_back("found|" + key);
    }
    // A key never begins with "into|", so the folder cannot pass for an item.
    lines.push_back("into|" + intoFolder.value_or(""));
    return "restore:" + digest(std::move(lines));
}

// The "found|" mark keeps a key apart from a journal id under the same "purge:" word: key "7"
// gives "found|7", id 7 gives "7".
std::string forPurgeUnjournalled(const std::vector<std::string>& keys) {
    std::vector<std::string> lines;
    lines.reserve(keys.size());
    for (const std::string& key : keys) {
        lines.push_back("found|" + key);
    }
    return "purge:" + digest(std::move(lines));
}

} // namespace orvane::ConfirmationScope
