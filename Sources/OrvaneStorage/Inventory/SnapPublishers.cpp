/*
 * Builds a map from snap name to publisher by joining two kinds of assertion: a snap's declaration
 * gives the publisher's account id, and the account's assertion gives a name to show for it. A
 * declaration that is unreadable or incomplete drops its snap, while a missing account only makes
 * the name less readable.
 */
#include "OrvaneStorage/Inventory/SnapPublishers.hpp"

#include "OrvaneStorage/Inventory/Internal/PackageStatusRecords.hpp"
#include "Platform/SystemFiles.hpp"

namespace orvane {
namespace {

// An assertion is a few kilobytes of headers and its signature.
constexpr std::size_t assertionCap = 1024 * 1024;

// The value of `key` among the assertion's headers, which end at the first empty line.
std::string header(const std::string& assertion, std::string_view key) {
    // Stopping at the empty line keeps later text, such as the signature, from being taken for a
    // header. A header with an empty value is treated like an absent one.
    for (const std::string_view line : platform::SystemFiles::lines(assertion)) {
        if (line.empty()) {
            break;
        }
        if (const auto value = PackageStatusRecords::field(line, key); !value.empty()) {
            return std::string(value);
        }
    }
    return {};
}

std::optional<std::string> assertionAt(const std::string& path) {
    return platform::SystemFiles::read(path, platform::SystemFiles::placedFile(assertionCap));
}

} // namespace

SnapPublishers SnapPublishers::read(const std::string& root) {
    SnapPublishers publishers;
    const std::string folder = root + std::string(assertionFolder);
    const std::string declarations = folder + "/snap-declaration/16";
    for (const std::string& snapID : platform::SystemFiles::entries(declarations)) {
        const auto declaration = assertionAt(declarations + "/" + snapID + "/active");
        if (!declaration) {
            continue;
        }
        const std::string name = header(*declaration, "snap-name");
        const std::string publisher = header(*declaration, "publisher-id");
        // An account id is a store-made token; anything else names no account.
        if (name.empty() || publisher.empty() ||
            publisher.find_first_of("/.") != std::string::npos) {
            continue;
        }
        // The account id stands in until something better is found: the display name first, then
        // the user name.
        std::string shown = publisher;
        if (const auto account = assertionAt(folder + "/account/" + publisher + "/active")) {
            if (auto display = header(*account, "display-name"); !display.empty()) {
                shown = std::move(display);
            } else if (auto user = header(*account, "username"); !user.empty()) {
                shown = std::move(user);
            }
        }
        // emplace does not overwrite, so when two declarations name the same snap the first one
        // read stays.
        publishers.publishers_.emplace(name, std::move(shown));
    }
    return publishers;
}

std::optional<std::string> SnapPublishers::of(std::string_view snap) const {
    const auto found = publishers_.find(snap);
    return found == publishers_.end() ? std::nullopt : std::optional(found->second);
}

} // namespace orvane
