/*
 * Turns a start-up item into the words of its row and dialogs. Two small decisions carry most of
 * the wording: startupRemovalStops() says whether a removal also stops the item, and
 * startupTurnsOn() says which way the switch goes. Help, titles, messages and buttons ask these
 * instead of testing the item themselves, so the texts about one action do not contradict each
 * other. The functions keep no state and depend only on their arguments.
 */
#include "OrvaneApp/Views/Applications/StartupItemsText.hpp"

#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Joined.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace orvane {

namespace {

// Programs that only start another one, so their name says nothing.
constexpr std::array<std::string_view, 7> launchers{"sh",   "bash",      "zsh",      "env",
                                                    "open", "osascript", "launchctl"};
// First pieces that mark a label as a reversed domain name; compared in lower case.
constexpr std::array<std::string_view, 10> domainPrefixes{"com", "org", "net", "io",  "ltd",
                                                          "de",  "co",  "us",  "app", "dev"};

// Takes the first code point rather than the first QChar, since a character outside the basic
// plane fills two of them. The rest is cut by the length of the original head because upper case
// can be longer: "ß" becomes "SS". The early return protects front(), which needs at least one
// character.
std::string capitalisedFirst(const std::string& text) {
    if (text.empty()) {
        return text;
    }
    const QString whole = QString::fromStdString(text);
    const char32_t first = whole.toUcs4().front();
    const QString head = QString::fromUcs4(&first, 1);
    return (head.toUpper() + whole.mid(head.size())).toStdString();
}

std::optional<std::string> firstArgument(const StartupItem& item) {
    if (item.arguments.empty()) {
        return std::nullopt;
    }
    return item.arguments.front();
}

// System items count as set up for every user too, not only the global ones.
bool isSetUpForEveryUser(const StartupItem& item) {
    return item.domain != StartupScope::userAgent;
}

} // namespace

std::string startupTitle(const StartupItem& item) {
    // The entry's or unit's own name is the one a person recognises; the program's name
    // ("true", "gnome-keyring-daemon") is not.
    if (item.displayName && !item.displayName->empty()) {
        return *item.displayName;
    }
    // Tries the program, then the first argument, and takes only absolute paths. With "/bin/sh" as
    // program and "/opt/tool/run" as first argument, "sh" is skipped as a launcher and the title
    // is "run". A bundle such as "/Applications/Notes.app" loses its ending and gives "Notes".
    for (const auto& candidate : {item.program, firstArgument(item)}) {
        if (!candidate || !candidate->starts_with('/')) {
            continue;
        }
        std::string name = PathUtil::lastComponent(*candidate);
        if (name.ends_with(".app")) {
            name.resize(name.size() - 4);
        }
        if (!name.empty() &&
            std::find(launchers.begin(), launchers.end(), name) == launchers.end()) {
            return name;
        }
    }
    // Last resort: the label. "com.example.sync-agent" splits into three pieces, the first is a
    // known prefix, the first two are dropped and the rest becomes "Sync agent". A label with
    // fewer than three pieces, or with another first piece, is shown unchanged.
    std::vector<std::string> pieces;
    for (const auto& piece : toQString(item.label).split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        pieces.push_back(piece.toStdString());
    }
    if (pieces.size() >= 3) {
        const std::string prefix = lowercased(pieces.front());
        if (std::find(domainPrefixes.begin(), domainPrefixes.end(), prefix) !=
            domainPrefixes.end()) {
            std::string words;
            for (std::size_t piece = 2; piece < pieces.size(); ++piece) {
                words += (piece == 2 ? "" : " ") + pieces[piece];
            }
            std::replace(words.begin(), words.end(), '-', ' ');
            return capitalisedFirst(words);
        }
    }
    return item.label;
}

std::string startupDetail(const StartupItem& item) {
    std::vector<std::string> parts;
    // The maker is left out when it equals the title apart from case, which would say the same
    // thing twice. One written wholly in lower case gets a capital, "acme" giving "From Acme"; one
    // with capitals of its own is kept as it is.
    if (item.ownerGuess &&
        toQString(*item.ownerGuess).toLower() != toQString(startupTitle(item)).toLower()) {
        const QString maker = toQString(*item.ownerGuess);
        parts.push_back("From " + (maker == maker.toLower() ? capitalisedFirst(*item.ownerGuess)
                                                            : *item.ownerGuess));
    }
    switch (item.domain) {
    case StartupScope::userAgent:
        parts.emplace_back("for you");
        break;
    case StartupScope::globalAgent:
        parts.emplace_back("for every user");
        break;
    case StartupScope::globalDaemon:
        parts.emplace_back("in the background, for every user");
        break;
    case StartupScope::systemAgent:
    case StartupScope::systemDaemon:
        parts.emplace_back("part of the system");
        break;
    }
    // An item that is kept alive is described only by that, even if it also runs at login.
    if (item.keepAlive) {
        parts.emplace_back("restarted if it stops");
    } else if (item.runAtLoad) {
        parts.emplace_back("at login");
    }
    // The parts are written to stand mid-sentence, so the capital comes last: "for you" and "at
    // login" become "For you, at login".
    return capitalisedFirst(joined(parts, ", "));
}

bool startupRemovalStops(const StartupItem& item, bool systemWideStopped) {
    // An autostart entry only runs at login; moving its file stops nothing that it started.
    if (item.plistPath.ends_with(".desktop")) {
        return false;
    }
    // The user's own items are stopped in any case; those for every user only where system-wide
    // stopping is available. This shapes the wording and does not stop anything itself.
    return !isSetUpForEveryUser(item) || systemWideStopped;
}

std::string startupDeleteHelp(const StartupItem& item, bool systemWideStopped) {
    const bool stops = startupRemovalStops(item, systemWideStopped);
    if (!isSetUpForEveryUser(item)) {
        return stops ? "Stops it and moves its file to the Quarantine"
                     : "Moves its file to the Quarantine; it is not stopped";
    }
    return stops ? "Set up for every user: asks for your administrator password, then stops it "
                   "and moves its file to the Quarantine"
                 : "Set up for every user: asks for your administrator password, then moves its "
                   "file to the Quarantine; it is not stopped";
}

std::string startupDeleteTitle(const StartupItem& item) {
    return "Delete “" + startupTitle(item) + "”?";
}

// Names the program, else the first argument, else "a program". The password sentence depends on
// the scope alone, so it follows either version of the text, and the file's path closes the
// message in a paragraph of its own.
std::string startupDeleteMessage(const StartupItem& item, bool systemWideStopped) {
    const std::string program =
        item.program ? *item.program : firstArgument(item).value_or("a program");
    const std::string gone = item.programExists == false ? ", which no longer exists" : "";
    std::string message = "It starts " + program + gone + " by itself. ";
    if (startupRemovalStops(item, systemWideStopped)) {
        message += "Kestrin stops it and moves its file to the Quarantine, where you can put it "
                   "back. The program itself stays.";
    } else {
        message += "Kestrin moves its file to the Quarantine, where you can put it back, but does "
                   "not stop it: if it runs now, it keeps running until you restart the computer. "
                   "The program itself stays.";
    }
    if (isSetUpForEveryUser(item)) {
        message += " It is set up for every user, so the system asks for your administrator "
                   "password.";
    }
    return message + "\n\n" + item.plistPath;
}

std::string startupDeleteButton(const StartupItem& item, bool systemWideStopped) {
    return startupRemovalStops(item, systemWideStopped) ? "Stop it and move it to the Quarantine"
                                                        : "Move it to the Quarantine";
}

// Gives the direction of the next switch, not the present state: an item overridden as disabled is
// turned on, and anything else is turned off. The list passes this same result to the model when
// the user confirms.
bool startupTurnsOn(const StartupItem& item) {
    return item.disabledOverride == true;
}

std::string startupTurnButton(const StartupItem& item) {
    return startupTurnsOn(item) ? "Turn on…" : "Turn off…";
}

std::string startupTurnTitle(const StartupItem& item) {
    return (startupTurnsOn(item) ? "Turn on " : "Turn off ") + std::string("“") +
           startupTitle(item) + "”?";
}

std::string startupTurnMessage(const StartupItem& item) {
    return std::string("Kestrin tells the system to ") +
           (startupTurnsOn(item) ? "start it again" : "stop starting it") +
           " for your account. The file stays, and you can switch it back here. The app it "
           "belongs to may stop updating or syncing in the background.";
}

std::string startupTurnConfirm(const StartupItem& item) {
    return startupTurnsOn(item) ? "Turn on" : "Turn off";
}

// Uses the raw label, not the friendlier title that the dialog shows.
std::string startupRemovalName(const StartupItem& item) {
    return "Start-up item " + item.label;
}

// Only a query without any characters counts as no search; a single space is already quoted as
// one. startupEmptyMessage() makes the same test, so title and message fit together.
std::string startupEmptyTitle(const std::string& query) {
    if (query.empty()) {
        return "Nothing starts by itself here";
    }
    return "Nothing matches “" + query + "”";
}

std::string startupEmptyMessage(const std::string& query) {
    if (query.empty()) {
        return "No start-up items or services are registered for this scope.";
    }
    return "Search by name, program or maker.";
}

} // namespace orvane
