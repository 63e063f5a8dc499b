/*
 * Produces the wording of the Applications screen: subtitles, labels, dialog texts and the status
 * sentence. The functions are free of side effects and take what they need as arguments. The texts
 * about deleting turn on how an application was installed, read through kindOf, and promise
 * different things for packages, snaps, flatpaks and plain programs. Those promises must stay in
 * step with what a removal does. Maker names and identifiers pass through shortMaker and
 * friendlyName, which shorten them where they can; when they cannot, the first gives none and the
 * second the identifier itself.
 */
#include "OrvaneApp/Views/Applications/ApplicationsText.hpp"

#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "Platform/AsciiCase.hpp"

#include <QRegularExpression>
#include <QString>
#include <algorithm>

namespace orvane {

namespace {

// Marks the fact that names the maker. Both appSubtitle and factText look for it and cut off
// exactly this length, space included.
constexpr std::string_view makerPrefix = "Maker: ";

// Only adds an "s", so it suits words with a regular plural: "1 item", "0 items", "3 items".
std::string plural(std::int64_t count, std::string_view word) {
    return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

// Split at every "." into its non-empty parts.
std::vector<std::string> dottedParts(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // start may equal the size, after a final dot or for empty text; that round finds no part and
    // moves start past the end, which ends the loop.
    while (start <= text.size()) {
        // A failed find gives the largest size value, which min turns into the end of the text.
        // "a..b" gives "a" and "b", as the empty part between the dots is dropped.
        const std::size_t dot = std::min(text.find('.', start), text.size());
        if (dot > start) {
            parts.emplace_back(text.substr(start, dot - start));
        }
        start = dot + 1;
    }
    return parts;
}

// Judges by shape alone: ten ASCII letters or digits. An ordinary ten-letter word passes too,
// which is why friendlyName also looks at the number of parts.
bool isTeamIdentifier(const std::string& part) {
    return part.size() == 10 && std::all_of(part.begin(), part.end(), [](char letter) {
               return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z') ||
                      (letter >= '0' && letter <= '9');
           });
}

bool isGenericLastPart(const std::string& part) {
    static constexpr std::string_view generic[] = {"desktop",     "client", "app",
                                                   "application", "linux",  "gui"};
    // The whole part must match, in any case: "Client" is generic, "ClientTool" is not.
    const std::string lower = platform::asciiLowercased(part);
    return std::find(std::begin(generic), std::end(generic), lower) != std::end(generic);
}

} // namespace

std::optional<std::string> appSubtitle(const InstalledApp& app,
                                       const std::optional<AppDescription>& description) {
    if (app.isSystem) {
        return ApplicationsText::partOfSystem;
    }
    if (!description) {
        return std::nullopt;
    }
    // Any other kind says more than the maker would, so it is the subtitle itself.
    if (description->kind != "Application") {
        return description->kind;
    }
    for (const auto& fact : description->facts) {
        if (fact.starts_with(makerPrefix)) {
            // The first maker fact decides. When shortMaker finds it empty or too long, the row
            // has no subtitle and later facts are not tried.
            return shortMaker(std::string_view(fact).substr(makerPrefix.size()));
        }
    }
    return std::nullopt;
}

std::optional<std::string> signatureLine(SignatureStatus status) {
    // A valid signature needs no remark, so none tells the caller to show nothing.
    if (status == SignatureStatus::valid) {
        return std::nullopt;
    }
    return std::string(rawValue(status));
}

std::optional<std::string> shortMaker(std::string_view copyright) {
    QString text = toQString(copyright);
    for (const char* word : {"Copyright", "copyright", "COPYRIGHT", "©", "(c)", "(C)"}) {
        text.replace(QString::fromUtf8(word), QStringLiteral(" "));
    }
    // Matches a year or a range of years with a hyphen or a dash, and a comma after it. The word
    // boundaries keep longer numbers such as 12345 whole. Being static, the pattern is built only
    // once.
    static const QRegularExpression years(QStringLiteral("\\b\\d{4}(\\s*[-–]\\s*\\d{4})?\\b,?"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    text.replace(years, QStringLiteral(" "));
    text = text.section(QStringLiteral("All rights"), 0, 0);
    // The space after the stop matters: a name such as "example.org" is not cut at its dot.
    if (const auto stop = text.indexOf(QStringLiteral(". ")); stop >= 0) {
        text = text.left(stop);
    }
    // True for the characters to be cut from either end; the same ones inside the name stay.
    const auto trimmed = [](QChar letter) {
        return letter.isSpace() || letter == QLatin1Char(',') || letter == QLatin1Char('.') ||
               letter == QLatin1Char(';');
    };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && trimmed(text[start])) {
        ++start;
    }
    while (end > start && trimmed(text[end - 1])) {
        --end;
    }
    text = text.mid(start, end - start);
    // Counts whole code points, so a character that QString stores as two units counts once. A
    // name of 36 still fits; 37 gives none.
    const auto characters = text.toUcs4().size();
    if (characters == 0 || characters > 36) {
        return std::nullopt;
    }
    return text.toStdString();
}

// Makes a readable name out of a dotted identifier. "ABCDE12345.group.com.example.Notes" first
// loses the leading ten-character part, then "group", and the remaining three parts give "Notes
// (example)".
std::string friendlyName(std::string_view bundleID) {
    auto parts = dottedParts(bundleID);
    // At least four parts are required so that three are left after the cut, which is what the
    // naming below needs.
    if (parts.size() >= 4 && isTeamIdentifier(parts.front())) {
        parts.erase(parts.begin());
    }
    if (!parts.empty() && parts.front() == "group") {
        parts.erase(parts.begin());
    }
    // Too short to tell maker and name apart. The identifier is returned as it came, with the
    // parts dropped above still in it.
    if (parts.size() < 3) {
        return std::string(bundleID);
    }
    // An application id often ends in a word that only says what kind of program it is
    // (org.telegram.desktop, com.spotify.Client): the maker's part is then its name.
    if (parts.size() == 3 && isGenericLastPart(parts[2])) {
        std::string name = parts[1];
        // Only an ASCII small letter is raised, so "spotify" becomes "Spotify". Reading the first
        // letter needs no check, since dottedParts gives no empty parts.
        if (name.front() >= 'a' && name.front() <= 'z') {
            name.front() = static_cast<char>(name.front() - 'a' + 'A');
        }
        return name;
    }
    std::string name;
    // The parts from the third on form the name: "com.example.Notes.Helper" gives "Notes Helper
    // (example)". A generic last word is kept here, as it is only dropped from identifiers of
    // exactly three parts.
    for (std::size_t part = 2; part < parts.size(); ++part) {
        name += (part == 2 ? "" : " ") + parts[part];
    }
    return name + " (" + parts[1] + ")";
}

std::string relationName(OwnershipRelation relation) {
    switch (relation) {
    case OwnershipRelation::applicationSupport:
        return "Application data";
    case OwnershipRelation::caches:
        return "Caches";
    case OwnershipRelation::preferences:
        return "Preferences";
    case OwnershipRelation::container:
        // A sandboxed application's own data area is a flatpak's ~/.var/app/<id> here.
        return "Flatpak data folder";
    case OwnershipRelation::groupContainer:
        return "Group container";
    case OwnershipRelation::logs:
        return "Logs";
    case OwnershipRelation::savedState:
        return "Saved window state";
    case OwnershipRelation::httpStorages:
        return "HTTP storage";
    case OwnershipRelation::webKit:
        return "WebKit data";
    case OwnershipRelation::launchAgent:
        return "Start-up item";
    case OwnershipRelation::launchDaemon:
        return "Start-up service";
    case OwnershipRelation::other:
        return "Other";
    }
    // Reached only by a value outside the cases above. Without a default in the switch, a compiler
    // can warn when a new relation is not handled.
    return "Other";
}

std::string explainRelation(OwnershipRelation relation) {
    switch (relation) {
    case OwnershipRelation::applicationSupport:
        return "Application data: settings, databases and downloaded content of the app. Only "
               "useful if you install the app again and want it as it was.";
    case OwnershipRelation::caches:
        return "Cache: temporary files the app could rebuild at any time. Nothing of yours is in "
               "here.";
    case OwnershipRelation::preferences:
        return "Preferences: the app's settings file.";
    case OwnershipRelation::container:
        return "Flatpak data folder: the whole private data area of the app (settings, documents "
               "it kept inside itself, caches).";
    case OwnershipRelation::groupContainer:
        return "Shared container: data that several apps of one maker share. Unused if none of "
               "them is installed any more.";
    case OwnershipRelation::logs:
        return "Logs: diagnostic output of the app. Only useful when investigating a problem.";
    case OwnershipRelation::savedState:
        return "Saved window state: which windows were open the last time. Harmless to remove.";
    // Some relations share one explanation although relationName tells them apart, so a change of
    // wording here affects both.
    case OwnershipRelation::httpStorages:
    case OwnershipRelation::webKit:
        return "Web storage: cookies and website data the app kept (you would be signed out of "
               "it).";
    case OwnershipRelation::launchAgent:
    case OwnershipRelation::launchDaemon:
        return "Background job: starts a program by itself. With the app gone it has nothing to "
               "start.";
    case OwnershipRelation::other:
        return "Data of the app.";
    }
    return "Data of the app.";
}

std::string installedCountLabel(int total) {
    return plural(total, "app");
}

std::string applicationsStatus(const std::optional<ApplicationsFigures>& figures) {
    if (!figures) {
        return ApplicationsText::reading;
    }
    // The verb follows the Part's wording, not the count: "1 app are installed."
    std::string status = plural(figures->apps, "app");
    // Below one byte no size is worth naming, for example before anything is measured: two
    // applications then read "2 apps are installed."
    if (figures->appBytes < 1) {
        status += " are installed.";
    } else {
        status += " take " + Format::bytes(figures->appBytes) + ".";
    }
    // The second sentence is left out without leftovers. Three unmeasured ones read "Removed apps
    // left 3 items behind."; with a known total, the size stands between commas before "behind".
    if (figures->leftovers > 0) {
        status += " Removed apps left " + plural(figures->leftovers, "item");
        if (figures->leftoverBytes < 1) {
            status += " behind.";
        } else {
            status += ", " + Format::bytes(figures->leftoverBytes) + ", behind.";
        }
    }
    return status;
}

std::string leftBehindTabLabel(std::optional<std::int64_t> count) {
    // Only a missing count drops the number; a count of zero is shown as "Left behind 0".
    return count ? "Left behind " + std::to_string(*count) : "Left behind";
}

std::string atLoginTabLabel(std::optional<std::int64_t> count) {
    return count ? "At login " + std::to_string(*count) : "At login";
}

namespace {

// None means there is no record of an installation. Callers either read that as a plain program
// through value_or or compare with one kind, which none does not equal.
std::optional<AppInstallKind> kindOf(const InstalledApp& app) {
    return app.installation ? std::optional(app.installation->kind) : std::nullopt;
}

std::string sized(const std::string& what, std::optional<std::int64_t> bytes) {
    // An unknown size leaves out the brackets altogether, and a negative one is written as zero.
    return bytes ? what + " (" + Format::bytes(std::max<std::int64_t>(*bytes, 0)) + ")" : what;
}

// Belongs only to messages of deletions Kestrin carries out. The package and snap messages leave
// it out, since they merely show a command.
constexpr const char* dataChoice = "Its data is only removed if you choose so; data shared with "
                                   "other apps is always left alone.";

} // namespace

bool isOfUnknownOrigin(const InstalledApp& app) {
    // Both signs are needed: a desktop entry with an installation record has a known origin, and
    // an unrecorded path of another form is treated as the application itself.
    return !app.installation && app.path.ends_with(".desktop");
}

std::optional<std::string> unknownAppSizeText(const InstalledApp& app) {
    if (!isOfUnknownOrigin(app)) {
        // None tells the caller that this text does not apply, not that a size is known.
        return std::nullopt;
    }
    return std::string(ApplicationsText::unknownSize);
}

std::string deleteHelpText(const InstalledApp& app) {
    // An application without an installation record gets the help of a plain program.
    switch (kindOf(app).value_or(AppInstallKind::program)) {
    case AppInstallKind::package:
    case AppInstallKind::snap:
        return "Tells how its package manager removes it; Kestrin moves none of its files";
    case AppInstallKind::flatpak:
        return "Uninstalls it with flatpak; you choose whether its data goes too";
    case AppInstallKind::program:
        break;
    }
    return ApplicationsText::deleteHelp;
}

std::string removingText(const InstalledApp& app, bool quitting) {
    // Waiting for the application to quit takes precedence over its kind, so a flatpak also shows
    // the waiting text first.
    if (quitting) {
        return ApplicationsText::waitingToQuit;
    }
    return kindOf(app) == AppInstallKind::flatpak ? ApplicationsText::uninstallingBusy
                                                  : ApplicationsText::movingToQuarantine;
}

bool removedByItsManager(const InstalledApp& app) {
    const auto kind = kindOf(app);
    // Without an installation record both comparisons are false, so such an application does not
    // count as managed.
    return kind == AppInstallKind::package || kind == AppInstallKind::snap;
}

std::optional<std::string> appRemovalCommand(const InstalledApp& app) {
    // None has two causes: no installation record, or a record for which removalCommand offers
    // nothing.
    const auto command = app.installation ? removalCommand(*app.installation) : std::nullopt;
    return command ? std::optional(commandLine(*command)) : std::nullopt;
}

std::string deleteAppTitle(const InstalledApp& app) {
    switch (kindOf(app).value_or(AppInstallKind::program)) {
    // Packages and snaps get a statement and not a question, because their dialog explains a
    // command and deletes nothing.
    case AppInstallKind::package:
        return app.name + " is installed by the package manager";
    case AppInstallKind::snap:
        return app.name + " is a snap";
    case AppInstallKind::flatpak:
        return "Uninstall " + app.name + "?";
    case AppInstallKind::program:
        break;
    }
    return "Delete " + app.name + "?";
}

std::string deleteAppMessage(const InstalledApp& app, std::optional<std::int64_t> appBytes) {
    // A desktop entry of unknown origin is only a launcher: what it starts stays, and its own
    // few bytes are not the application's size.
    if (isOfUnknownOrigin(app)) {
        return "Kestrin cannot tell what installed " + app.name +
               ", so its size is unknown and Delete only removes it from the menu: its menu "
               "entry is moved to Kestrin's quarantine and can be restored from there. The "
               "program it starts is not removed. " +
               dataChoice;
    }
    // Only applications without a record whose path is not a desktop entry are left here, so the
    // text names no menu entry.
    if (!app.installation) {
        return sized("The app", appBytes) +
               " is moved to Kestrin's quarantine and can be restored from there. If it is "
               "running, it is asked to quit first. " +
               dataChoice;
    }
    const AppInstallation& installation = *app.installation;
    const std::string command = appRemovalCommand(app).value_or("");
    switch (installation.kind) {
    case AppInstallKind::package:
        return sized("Its files belong to the package " + installation.name, appBytes) +
               ", which only the package manager removes, together with the packages that need "
               "it. Kestrin does not move package files. To remove it, run this in a "
               "terminal:\n\n" +
               command;
    case AppInstallKind::snap:
        return sized("Its files are the snap " + installation.name, appBytes) +
               ", which only snap removes. Kestrin does not move them. To remove it, run this "
               "in a terminal:\n\n" +
               command;
    // Differs from the quarantine texts in two ways: getting the application back means installing
    // it again, and quitting it first is left to the user.
    case AppInstallKind::flatpak:
        return sized("The app", appBytes) + " is uninstalled by flatpak (" + command +
               "); installing it again brings it back. If it is running, quit it first. " +
               dataChoice;
    case AppInstallKind::program:
        break;
    }
    return sized("The app", appBytes) +
           " and its menu entry are moved to Kestrin's quarantine and can be restored from "
           "there. If it is running, it is asked to quit first. " +
           dataChoice;
}

std::string deleteAppOnlyLabel(const InstalledApp& app) {
    return kindOf(app) == AppInstallKind::flatpak ? "Uninstall the app only"
                                                  : "Delete the app only";
}

DeleteAppDefault deleteAppDefault(const InstalledApp& app) {
    // An uninstalled flatpak is not in the quarantine to be put back, so its dialog starts on
    // cancelling. The other kinds start on deleting the application alone.
    return kindOf(app) == AppInstallKind::flatpak ? DeleteAppDefault::cancel
                                                  : DeleteAppDefault::appOnly;
}

std::string deleteWithDataLabel(const InstalledApp& app, std::size_t dataItems) {
    // The count is converted to the signed type plural takes; one item reads "Delete the app and
    // its data (1 item)".
    return std::string(kindOf(app) == AppInstallKind::flatpak ? "Uninstall" : "Delete") +
           " the app and its data (" + plural(static_cast<std::int64_t>(dataItems), "item") + ")";
}

std::string wouldNotQuitTitle(const std::string& name) {
    return name + " did not quit";
}

std::string wouldNotQuitMessage(const std::string& name) {
    return name + " was asked to quit but keeps running (some apps stay in the panel or the "
                  "background), so nothing was removed. Forcing it to quit ends it at once: "
                  "anything it has not saved is lost.";
}

std::string factText(const std::string& fact) {
    if (!fact.starts_with(makerPrefix)) {
        return fact;
    }
    const std::string notice = fact.substr(makerPrefix.size());
    // "Maker: © 2020 Example Ltd" becomes "Made by Example Ltd". A notice that shortMaker cannot
    // shorten is shown in full, so the fact is not lost.
    return "Made by " + shortMaker(notice).value_or(notice);
}

std::string componentsTitle(std::size_t count) {
    // Written out because two words change with the count, while plural handles only one.
    if (count == 1) {
        return "1 program or helper";
    }
    return std::to_string(count) + " programs and helpers";
}

std::string componentKindLabel(std::string_view kind) {
    if (kind == "xpc") {
        return "Service";
    }
    if (kind == "login-item") {
        return "Starts at login";
    }
    if (kind == "plugin") {
        return "Plug-in";
    }
    // Also the answer for a kind not known here, so a new kind shows up as a helper until it gets
    // its own label.
    return "Helper";
}

std::string componentLabel(const BundleComponent& component, std::string_view appPath) {
    // For a desktop entry, a helper without an identifier is labelled as a program. One with an
    // identifier, or inside an application of another form, keeps the label of its kind.
    if (appPath.ends_with(".desktop") && component.kind == "helper" && !component.bundleID) {
        return "Program";
    }
    return componentKindLabel(component.kind);
}

std::string sharedNames(const std::vector<std::string>& bundleIDs, const OwnershipGraph* graph) {
    std::string names;
    // At most three names are written out: three identifiers give "A, B, C", five give "A, B, C
    // and 2 more".
    for (std::size_t index = 0; index < std::min<std::size_t>(bundleIDs.size(), 3); ++index) {
        // Without a graph, or when the graph does not hold the application, the identifier stands
        // in the place of the name.
        const InstalledApp* app = graph ? graph->app(bundleIDs[index]) : nullptr;
        names += (index == 0 ? "" : ", ") + (app != nullptr ? app->name : bundleIDs[index]);
    }
    if (bundleIDs.size() >= 4) {
        names += " and " + std::to_string(bundleIDs.size() - 3) + " more";
    }
    return names;
}

std::vector<std::string> appProblemLines(const InstalledApp& app,
                                         const std::vector<std::string>& dataPaths,
                                         const std::map<std::string, std::string>& problems) {
    std::vector<std::string> lines;
    const auto add = [&](const std::string& path, const std::string& name) {
        // Paths are compared letter by letter, so the data paths must be written as the keys of
        // the problems are; one with "~" does not find an absolute key.
        if (const auto found = problems.find(path); found != problems.end()) {
            lines.push_back(name + ": " + found->second);
        }
    };
    // The application's own problem comes first, then those of its data in the order given. Data
    // is named by its last path component only, which keeps the lines short.
    add(app.path, app.name);
    for (const auto& path : dataPaths) {
        add(path, PathUtil::lastComponent(path));
    }
    return lines;
}

std::string leftoverSummary(std::size_t count, std::int64_t totalBytes) {
    return plural(static_cast<std::int64_t>(count), "item") + ", " +
           Format::bytes(std::max<std::int64_t>(totalBytes, 0)) +
           " in total. Each one is named after software that is not in your application folders "
           "any more. Delete moves it to Kestrin's quarantine, so you can put it back.";
}

std::string leftoverNothingText(const std::string& query) {
    if (query.empty()) {
        return "None found.";
    }
    return "Nothing matches “" + query + "”.";
}

std::string leftoverDialogTitle(const std::string& friendly) {
    return "Delete what " + friendly + " left behind?";
}

std::string leftoverDialogMessage(OwnershipRelation relation, const std::string& path,
                                  std::optional<std::int64_t> bytes) {
    // The explanation, an empty line, the path and the size follow each other. A missing size says
    // that it was not scanned, which a measured zero does not.
    return explainRelation(relation) + "\n\n" + path + "\n" +
           (bytes ? Format::bytes(std::max<std::int64_t>(*bytes, 0)) : "size not scanned");
}

std::string leftoverRemovalName(const std::string& friendly) {
    return "Leftover of " + friendly;
}

std::optional<std::string> modelReasonLine(const std::optional<std::string>& reason) {
    // An empty reason is treated like a missing one, so the prefix does not stand alone.
    if (!reason || reason->empty()) {
        return std::nullopt;
    }
    return "The AI: " + *reason;
}

std::string verdictLine(const std::string& label, const std::string& why) {
    return label + ": " + why;
}

RiskTone riskBadgeTone(RiskLevel level) {
    switch (level) {
    case RiskLevel::safe:
        return RiskTone::good;
    case RiskLevel::low:
        return RiskTone::info;
    // Any level other than the two above warns, and so would a level added later.
    default:
        return RiskTone::warn;
    }
}

bool verdictLineWarns(RiskLevel level) {
    // Relies on the levels being declared in rising order of risk; reordering them would change
    // which lines warn. A low risk has an info badge and no warning line.
    return level >= RiskLevel::medium;
}

} // namespace orvane
