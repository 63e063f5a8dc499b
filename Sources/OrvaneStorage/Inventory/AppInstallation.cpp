/*
 * Turns an AppInstallation into the words of the command that removes it, joins such words into
 * one shell line, and carries the record to and from JSON. The command stays a list of words until
 * commandLine quotes it, so a name with a space remains one argument.
 */
#include "OrvaneStorage/Inventory/AppInstallation.hpp"

namespace orvane {

std::optional<std::vector<std::string>> removalCommand(const AppInstallation& installation) {
    switch (installation.kind) {
    case AppInstallKind::package:
        return std::vector<std::string>{"sudo", "apt", "remove", installation.name};
    case AppInstallKind::flatpak:
        if (installation.userInstallation) {
            return std::vector<std::string>{"flatpak", "uninstall", "--user", installation.name};
        }
        return std::vector<std::string>{"flatpak", "uninstall", installation.name};
    case AppInstallKind::snap:
        return std::vector<std::string>{"snap", "remove", installation.name};
    case AppInstallKind::program:
        return std::nullopt;
    }
    // Reached only by a value outside the enumeration, as each named kind returns above.
    return std::nullopt;
}

std::string commandLine(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& word : words) {
        // An empty word is not plain: unquoted, it would vanish from the line and shift the
        // arguments after it.
        const bool plain =
            !word.empty() &&
            word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                   "0123456789-_.+:/=@") == std::string::npos;
        std::string quoted = word;
        if (!plain) {
            // Single quotes keep every character but the quote itself, written as '\''.
            quoted = "'";
            for (const char letter : word) {
                // The quote is closed, written escaped and opened again: it's becomes 'it'\''s'.
                quoted += letter == '\'' ? std::string("'\\''") : std::string(1, letter);
            }
            quoted += "'";
        }
        line += (line.empty() ? "" : " ") + quoted;
    }
    return line;
}

JSONValue toJSON(const AppInstallation& installation) {
    JSONValue::Object members;
    members.emplace("kind", toJSON(installation.kind));
    members.emplace("name", installation.name);
    members.emplace("location", installation.location);
    members.emplace("userInstallation", installation.userInstallation);
    return JSONValue(std::move(members));
}

AppInstallation fromJSON(const JSONValue& value, std::type_identity<AppInstallation>) {
    // Each member is asked for as required, so toJSON writes all four, even the empty location of
    // a package.
    return AppInstallation{
        value.requiredMember<AppInstallKind>("kind"),
        value.requiredMember<std::string>("name"),
        value.requiredMember<std::string>("location"),
        value.requiredMember<bool>("userInstallation"),
    };
}

} // namespace orvane
