/*
 * Turns one installed application and its surroundings into a description: a kind, a sentence on
 * what it is, a list of facts and advice on removal. The tables of known identifiers and category
 * phrases are constant, and small lookups over them feed `describe`, which does the assembling.
 * Facts are appended in a fixed order, and some values found on the way (the same maker's apps,
 * the number of background jobs, the advice on versions) are kept, because the removal text at the
 * end is chosen from them. Nothing is remembered between calls, so the result depends on the
 * arguments and on what the folder and property list reads return.
 */
#include "OrvaneStorage/Inventory/AppDescriber.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Joined.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"
#include "OrvaneStorage/Content/UnicodeText.hpp"
#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "OrvaneStorage/Planner/VendorLabel.hpp"
#include "Platform/Trim.hpp"

#include <algorithm>

namespace orvane {

namespace {

using Dictionary = AppDescriber::InfoDictionary;

constexpr std::size_t copyrightCharacters = 90;
// Names beyond this many are summed up as "and N more", unlike the two limits below, which cut
// their lists without a count.
constexpr std::size_t sameMakerNamesShown = 5;
constexpr std::size_t otherVersionsShown = 4;
constexpr std::size_t servedAppsShown = 3;
// Compared with "less than": 90 whole days still count as recently opened, 91 do not.
constexpr std::int64_t recentlyOpenedDays = 91;

// The pointer leads into `info`, so it must not outlive the dictionary it was taken from. Null
// means the key has no text value, which callers treat as the fact being unknown.
const std::string* textValue(const Dictionary& info, std::string_view key) {
    const auto found = info.find(key);
    return found == info.end() ? nullptr : found->second.as<std::string>();
}

// A missing key and an explicit false give the same answer, so a caller cannot tell them apart
// here.
bool isTrue(const Dictionary& info, std::string_view key) {
    const auto found = info.find(key);
    const bool* value = found == info.end() ? nullptr : found->second.as<bool>();
    return value != nullptr && *value;
}

// "LSUIElement" is looked up as a boolean and also as the text "1", since property lists carry it
// in both forms. Either that key or "LSBackgroundOnly" is enough, and an empty dictionary gives
// false, so an app without a readable property list counts as one with windows.
bool isBackground(const Dictionary& info) {
    const std::string* uiElement = textValue(info, "LSUIElement");
    return isTrue(info, "LSUIElement") || (uiElement != nullptr && *uiElement == "1") ||
           isTrue(info, "LSBackgroundOnly");
}

// The identifier is lower-cased here but the prefixes are not, so a table prefix containing a
// capital letter could never match. The row returned lives in a static table and stays valid after
// the call; null means the identifier is not a known one.
const AppDescriber::KnownApp* knownRow(std::string_view bundleID) {
    const std::string lower = lowercased(bundleID);
    for (const auto& row : AppDescriber::known()) {
        if (lower.starts_with(row.prefix)) {
            return &row;
        }
    }
    return nullptr;
}

// The phrase of the first menu category row the entry has, or none.
std::optional<std::string> menuCategoryPhrase(const std::vector<std::string>& categories) {
    // The outer loop runs over the table, not over the entry's own values, so the table's order
    // decides: an entry listing "Utility" and then "Game" is still called a "game". A row whose
    // key has no phrase is passed over and the search goes on.
    for (const auto& row : AppDescriber::menuCategories()) {
        if (std::find(categories.begin(), categories.end(), row.category) != categories.end()) {
            const auto& table = AppDescriber::categories();
            if (const auto found = table.find(row.key); found != table.end()) {
                return found->second;
            }
        }
    }
    return std::nullopt;
}

// The property list's category comes first, and the desktop entry's menu categories are asked only
// when that key is absent. A category that is present but not in the table gives no phrase at all;
// it does not fall back to the menu categories.
std::optional<std::string> categoryPhrase(const Dictionary& info,
                                          const std::vector<std::string>& menuCategories) {
    const std::string* category = textValue(info, "LSApplicationCategoryType");
    if (category == nullptr) {
        return menuCategoryPhrase(menuCategories);
    }
    std::string_view rest = *category;
    std::string_view last;
    // Keeps the last non-empty part between dots: "public.app-category.developer-tools" ends with
    // "developer-tools", which the table turns into "developer tool". Since empty parts are
    // skipped, a trailing dot does not lose the category. A value that is empty or made of dots
    // alone leaves `last` empty and is answered with no phrase below.
    while (!rest.empty()) {
        const auto dot = rest.find('.');
        if (const auto part = rest.substr(0, dot); !part.empty()) {
            last = part;
        }
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    }
    const auto& table = AppDescriber::categories();
    const auto found = table.find(last);
    if (last.empty() || found == table.end()) {
        return std::nullopt;
    }
    return found->second;
}

// "An " before a phrase that begins with a vowel sound ("education app"), "A " otherwise
// ("utility", whose "u" sounds as "you", is the only phrase of the table with a "u").
std::string article(std::string_view phrase) {
    return !phrase.empty() &&
                   std::string_view("aeio").find(phrase.front()) != std::string_view::npos
               ? "An "
               : "A ";
}

// How a desktop entry's application is removed, when what installed it decides that: its
// package or snap manager, flatpak, or, with nothing known, only its menu entry goes. None for
// a bundle and a program of the user's own, which Delete moves.
std::optional<std::string> removalByInstallation(const InstalledApp& app) {
    // Without a recorded installation the path's ending decides: a ".desktop" file gets the
    // menu-only sentence, and anything else returns none so that `describe` goes on to its more
    // general sentences.
    if (!app.installation) {
        if (!app.path.ends_with(".desktop")) {
            return std::nullopt;
        }
        return "Kestrin cannot tell what installed it, so Delete only removes it from the menu; "
               "the program it starts stays.";
    }
    const auto command = removalCommand(*app.installation);
    const std::string line = command ? commandLine(*command) : std::string();
    switch (app.installation->kind) {
    case AppInstallKind::package:
        return "Only the package manager removes it: it belongs to the package " +
               app.installation->name + " (" + line +
               "), as the Delete dialog says. Its data stays unless you choose to remove that "
               "as well.";
    case AppInstallKind::snap:
        return "Only snap removes it: it is the snap " + app.installation->name + " (" + line +
               "), as the Delete dialog says. Its data stays unless you choose to remove that "
               "as well.";
    case AppInstallKind::flatpak:
        return "Can be uninstalled with flatpak if you no longer use it (" + line +
               "). Its data stays unless you choose to remove that as well.";
    // The user's own program leaves the switch without a sentence, which sends `describe` on to
    // its advice about background jobs or its general one.
    case AppInstallKind::program:
        break;
    }
    return std::nullopt;
}

// Searches the table's display text, with case: "Background helper" matches, while "Updater" and
// "File manager extension" do not and are tested by name where they matter. An app without a row
// is no helper.
bool containsHelper(const AppDescriber::KnownApp* row) {
    return row != nullptr && row->kind.find("helper") != std::string_view::npos;
}

// A fixed list of folders named by their macOS places as the folders here, in the list's
// order: a place without a counterpart here is left out, as nothing is ever found there.
std::vector<std::string> placesHere(const platform::PlaceMap& places,
                                    const std::vector<std::string>& macPlaces) {
    // Several macOS places may lead to one folder here. The first occurrence keeps its position
    // and later ones are dropped, so that no folder is looked at twice and the order of preference
    // survives.
    std::vector<std::string> folders;
    for (const auto& macPlace : macPlaces) {
        for (auto& place : places.linuxPlaces(macPlace)) {
            if (std::find(folders.begin(), folders.end(), place) == folders.end()) {
                folders.push_back(std::move(place));
            }
        }
    }
    return folders;
}

} // namespace

// Where one prefix begins with another, the longer must stand first, or the shorter one would
// answer for it. The `kind` texts are more than display: "helper" within one, "Updater" and "File
// manager extension" steer the removal advice in `describe`, so rewording them changes that
// choice. The array's size must equal the number of rows: a larger size would add rows with an
// empty prefix, and an empty prefix matches every identifier.
const std::array<AppDescriber::KnownApp, 22>& AppDescriber::known() {
    static constexpr std::array<KnownApp, 22> rows{{
        {"com.adobe.acc.adobecreativecloud", "Suite manager",
         "Adobe Creative Cloud desktop app: installs, updates and licenses the Adobe apps and "
         "shows the Creative Cloud tray icon."},
        {"com.adobe.acc.", "Background helper",
         "Part of the Adobe Creative Cloud desktop app (installer, licensing or its tray "
         "services)."},
        {"com.adobe.ccxprocess", "Background helper",
         "Adobe CCXProcess: runs in the background for Creative Cloud panels, libraries and the "
         "in-app home screens of Adobe apps."},
        {"com.adobe.coresync", "Background helper",
         "Adobe Core Sync: keeps Creative Cloud files, fonts and libraries in sync with Adobe's "
         "servers."},
        {"com.adobe.accmac.accfindersync", "File manager extension",
         "Adobe Content Synchronizer: the file manager extension that draws sync badges on "
         "Creative "
         "Cloud Files and adds its menu items. It belongs to Core Sync."},
        {"com.adobe.accmac", "Background helper",
         "A component of Adobe Creative Cloud's file sync."},
        {"com.adobe.ags", "Background helper",
         "Adobe Genuine Service: checks that installed Adobe apps are licensed."},
        {"com.adobe.arm", "Updater", "Adobe Acrobat updater."},
        {"com.adobe.ame", "Application",
         "Adobe Media Encoder: converts and exports video and audio; Premiere Pro and After "
         "Effects send their exports to it."},
        {"com.google.keystone", "Updater",
         "Google Software Update (Keystone): keeps Chrome and other Google apps up to date."},
        {"com.google.googleupdater", "Updater",
         "Google Updater: keeps Chrome and other Google apps up to date."},
        {"com.microsoft.autoupdate", "Updater",
         "Microsoft AutoUpdate: keeps Office and other Microsoft apps up to date."},
        {"com.microsoft.onedrive", "Sync client", "OneDrive: syncs files with Microsoft's cloud."},
        {"com.dropbox.", "Sync client", "Dropbox: syncs a folder with Dropbox's cloud."},
        {"com.google.drivefs", "Sync client",
         "Google Drive: shows your Drive as a disk and syncs files."},
        {"com.epicgames.launcher", "Game launcher",
         "Epic Games Launcher: installs and starts Epic games (the games themselves are stored "
         "elsewhere, often in /Users/Shared/Epic Games)."},
        {"com.unity3d.unityhub", "Launcher",
         "Unity Hub: installs Unity editor versions and opens Unity projects."},
        {"com.docker.docker", "Developer tool",
         "Docker Desktop: runs containers in a hidden Linux virtual machine; its images and "
         "volumes live in one large disk file."},
        {"de.appsolute.mamp", "Developer tool",
         "MAMP / MAMP PRO: a local web server stack (Apache, Nginx, MySQL, PHP) for developing "
         "websites."},
        {"org.gpgtools", "Security tool",
         "GPG Suite component: encryption and signing of mail and files."},
        {"io.macfuse", "System extension",
         "macFUSE: lets other apps mount file systems (cloud drives, SSH folders). Apps that "
         "depend on it stop mounting without it."},
        {"com.oracle.java", "Runtime", "Oracle Java runtime or its updater."},
    }};
    return rows;
}

// Each phrase is placed between an article and " you open yourself.", so it has to be a singular
// noun that reads well there, with a first letter that `article` handles. The transparent
// comparison `std::less<>` lets callers look up a string view without building a string. The table
// is built on the first call and shared from then on.
const std::map<std::string, std::string, std::less<>>& AppDescriber::categories() {
    static const std::map<std::string, std::string, std::less<>> table{
        {"developer-tools", "developer tool"},
        {"productivity", "productivity app"},
        {"utilities", "utility"},
        {"graphics-design", "graphics and design app"},
        {"video", "video app"},
        {"music", "music app"},
        {"photography", "photo app"},
        {"games", "game"},
        {"business", "business app"},
        {"social-networking", "social app"},
        {"education", "education app"},
        {"finance", "finance app"},
        {"entertainment", "entertainment app"},
        {"news", "news app"},
        {"reference", "reference app"},
        {"lifestyle", "lifestyle app"},
        {"healthcare-fitness", "health app"},
        {"medical", "medical app"},
        {"navigation", "navigation app"},
        {"sports", "sports app"},
        {"travel", "travel app"},
        {"weather", "weather app"},
    };
    return table;
}

// Each key must also be a key of `categories`, or its row has no effect. Specific rows stand above
// general ones: an entry with both "Graphics" and "Photography" becomes a "photo app", because
// "Photography" is reached first.
const std::array<AppDescriber::MenuCategory, 21>& AppDescriber::menuCategories() {
    static constexpr std::array<MenuCategory, 21> rows{{
        {"Game", "games"},
        {"Development", "developer-tools"},
        {"Photography", "photography"},
        {"Finance", "finance"},
        {"News", "news"},
        {"Dictionary", "reference"},
        {"Maps", "navigation"},
        {"Sports", "sports"},
        {"Medical", "medical"},
        {"Chat", "social-networking"},
        {"InstantMessaging", "social-networking"},
        {"Education", "education"},
        {"Science", "education"},
        {"Graphics", "graphics-design"},
        {"Video", "video"},
        {"Audio", "music"},
        {"Music", "music"},
        {"Office", "productivity"},
        {"Utility", "utilities"},
        {"Settings", "utilities"},
        {"System", "utilities"},
    }};
    return rows;
}

// The Utilities folders are listed beside their parents because `describe` compares an app's
// direct parent folder as a whole, not by prefix; leaving one out would give the apps in it a
// location line.
std::vector<std::string>
AppDescriber::standardApplicationFolders(const platform::PlaceMap& places) {
    return placesHere(places, {"/Applications", PathUtil::join(places.home(), "Applications"),
                               "/Applications/Utilities", "/System/Applications",
                               "/System/Applications/Utilities"});
}

// The order is one of preference, as `makerName` returns the first match: a folder in the user's
// own application data decides the spelling before one in the shared places.
std::vector<std::string> AppDescriber::makerRoots(const platform::PlaceMap& places) {
    return placesHere(places, {PathUtil::join(places.home(), "Library/Application Support"),
                               "/Library/Application Support", "/Applications"});
}

// Works in three stages: gather what the identifier, property list and categories say, append the
// facts, then choose a single removal text. The order of the facts is the order in which they are
// shown in the list. `lastUsedOf` may be an empty function, in which case the other versions are
// listed without dates.
AppDescription AppDescriber::describe(const InstalledApp& app, const OwnershipGraph& graph,
                                      std::optional<Date> lastUsed, bool running, Date now,
                                      const std::optional<InfoDictionary>& info,
                                      const LastUsedOf& lastUsedOf,
                                      const platform::PlaceMap& places) {
    // A dictionary passed in is used as it is, even an empty one; the bundle's property list is
    // looked up only when `info` holds nothing. If that gives nothing either, an empty dictionary
    // stands in, and each lookup below then finds its key absent.
    const Dictionary dictionary =
        info ? *info : AppInventory::infoPlist(app.path).value_or(Dictionary{});
    const bool background = isBackground(dictionary);
    const KnownApp* row = knownRow(app.bundleID);
    const auto phrase = categoryPhrase(dictionary, app.categories);
    const auto label = VendorLabel::fromIdentifier(app.bundleID);

    AppDescription description;
    // A row of the known table outranks what the property list says, including its background
    // flags. For a system app the row still supplies the sentence, but the kind becomes "Part of
    // the system", so the two fields can come from different sources.
    if (row != nullptr) {
        description.kind = app.isSystem ? "Part of the system" : std::string(row->kind);
        description.what = row->what;
    } else if (app.isSystem) {
        description.kind = "Part of the system";
        description.what = "Comes with the system and is installed and updated with it.";
    } else if (background) {
        // Tested before the category, so a background app is not described as something "you open
        // yourself" even when it has a category phrase.
        description.kind = "Background helper";
        description.what =
            "Has no window or taskbar icon of its own: it runs in the background for "
            "another app or as an icon in the panel's tray.";
    } else {
        description.kind = "Application";
        // With the phrase "education app" this reads "An education app you open yourself.";
        // without a phrase the general sentence is used.
        description.what = phrase ? article(*phrase) + *phrase + " you open yourself."
                                  : "An app you open yourself.";
    }

    auto& facts = description.facts;
    // Maker.
    const std::string* copyright = textValue(dictionary, "NSHumanReadableCopyright");
    // The notice is trimmed before the test, so one made of blanks counts as missing and the
    // maker's label is tried instead. The order also saves work: `makerName` lists folders on
    // disk, which happens only when there is no notice to show.
    if (const std::string notice =
            copyright != nullptr ? std::string(platform::trimmed(*copyright)) : "";
        !notice.empty()) {
        facts.push_back("Maker: " + UnicodeText::prefix(notice, copyrightCharacters));
    } else if (label) {
        facts.push_back("Maker: " + makerName(*label, makerRoots(places)));
    }
    // Location.
    if (const auto folder = PathUtil::parent(app.path)) {
        const auto standard = standardApplicationFolders(places);
        // Exact comparison with the direct parent: an app inside a suite's own folder below a
        // standard one gets a line naming that suite folder, while an app directly in a standard
        // folder gets none.
        if (std::find(standard.begin(), standard.end(), *folder) == standard.end()) {
            facts.push_back("Installed as part of “" + PathUtil::lastComponent(*folder) + "”");
        }
    }
    // Same maker.
    std::vector<const InstalledApp*> sameMaker;
    // Holds pointers into `graph.apps`, which stays unchanged during the call. The list is used
    // twice, for the fact below and for finding the apps a helper serves.
    if (label) {
        for (const InstalledApp& other : graph.apps) {
            // Comparing identifiers leaves out the app itself and also its other copies or
            // versions that share its identifier; those are reported further down as versions. An
            // app whose identifier gives no label never equals the present one.
            if (!other.isSystem && other.bundleID != app.bundleID &&
                VendorLabel::fromIdentifier(other.bundleID) == label) {
                sameMaker.push_back(&other);
            }
        }
    }
    if (!sameMaker.empty()) {
        std::vector<std::string> names;
        for (const InstalledApp* other : sameMaker) {
            names.push_back(other->name);
        }
        std::string line = "Other apps from the same maker on this computer: " +
                           joined(names, ", ", sameMakerNamesShown);
        // With seven names and a limit of five, the line ends in " and 2 more".
        if (names.size() > sameMakerNamesShown) {
            line += " and " + std::to_string(names.size() - sameMakerNamesShown) + " more";
        }
        facts.push_back(line);
    }
    // Background jobs.
    std::size_t jobs = 0;
    // Jobs are looked up by identifier, so versions that share one also share the count. An
    // identifier missing from the map leaves zero, which means no fact here and no mention of jobs
    // in the removal text.
    if (const auto owned = graph.owned.find(app.bundleID); owned != graph.owned.end()) {
        jobs = static_cast<std::size_t>(
            std::count_if(owned->second.begin(), owned->second.end(), [](const OwnedItem& item) {
                return item.relation == OwnershipRelation::launchAgent ||
                       item.relation == OwnershipRelation::launchDaemon;
            }));
    }
    if (jobs >= 1) {
        facts.push_back("Starts by itself: " + std::to_string(jobs) + " background job" +
                        (jobs == 1 ? "" : "s") + " launch it at login or boot");
    }
    if (running) {
        facts.push_back("Running right now");
    }
    if (lastUsed) {
        // Whole days are truncated, so 1.9 days is still "in the last day", and so is a date later
        // than `now`. Day 59 is the last one told in days; 60 days give 60 / 30 = "about 2 months
        // ago". Months go on without a change to years, so 730 days read as 24 months.
        const std::int64_t days = wholeDays(*lastUsed, now);
        if (days <= 1) {
            facts.push_back("Opened in the last day");
        } else if (days <= 59) {
            facts.push_back("Last opened about " + std::to_string(days) + " days ago");
        } else {
            facts.push_back("Last opened about " + std::to_string(days / 30) + " months ago");
        }
    }
    // Only a signature found broken is a fact here: this system signs no code, so unsigned
    // and unknown say nothing about the app.
    if (app.signature.status == SignatureStatus::invalid) {
        facts.push_back("Its code signature is invalid");
    }
    // Other versions, and the advice they lead to.
    std::optional<std::string> versionAdvice;
    // The list contains the app itself and is sorted newest first, so two entries are the least
    // that means another version exists. It is a list of copies, and `others` below points into
    // it, so it has to live as long as those pointers.
    const std::vector<InstalledApp> allVersions = versions(app, graph.apps);
    if (allVersions.size() >= 2 && !app.isSystem) {
        std::vector<const InstalledApp*> others;
        for (const InstalledApp& version : allVersions) {
            // Told apart by path, since two versions may well have the same name or identifier.
            if (version.path != app.path) {
                others.push_back(&version);
            }
        }
        std::vector<std::string> texts;
        // `others` keeps the newest-first order, so the cut drops the oldest ones. `lastUsedOf` is
        // asked inside this loop, and so not for versions beyond the limit.
        for (std::size_t i = 0; i < std::min(otherVersionsShown, others.size()); ++i) {
            const InstalledApp& other = *others[i];
            std::string text = other.name;
            if (other.version) {
                text += " (" + *other.version + ")";
            }
            // Asked both ways round because `isNewer` is false for a tie as well: only when
            // neither is newer than the other is it the same version.
            text += isNewer(other, app)   ? ", newer"
                    : isNewer(app, other) ? ", older"
                                          : ", same version";
            // Calling an empty `std::function` throws, hence the test before the call.
            if (lastUsedOf) {
                if (const auto opened = lastUsedOf(other.path)) {
                    text += ", last opened " + ago(*opened, now);
                }
            }
            texts.push_back(std::move(text));
        }
        facts.push_back(std::string("Other version") + (others.size() == 1 ? "" : "s") +
                        " installed: " + joined(texts, "; "));

        const bool single = others.size() == 1;
        // The first entry is the newest one, so matching its path means that the app being
        // described should be kept. The number in the sentence counts this app too: with two
        // others it speaks of 3 installed versions.
        if (allVersions.front().path == app.path) {
            versionAdvice = "This is the newest of the " + std::to_string(allVersions.size()) +
                            " installed versions: keep it. The older " +
                            (single ? "one is" : "ones are") +
                            " only needed while an old project, plugin or preset still depends "
                            "on " +
                            (single ? "it." : "them.");
        } else {
            // Ends without a full stop on purpose: each branch below begins with its own, so a new
            // branch must do the same.
            std::string advice = allVersions.front().name +
                                 " is newer and also installed. Usually only the newest version "
                                 "is needed; keep this one only if an older project, plugin or "
                                 "preset still needs it";
            // The date decides how firmly removal is suggested. No record, or 91 days and more,
            // leads to "it can most likely go"; after 90 days or fewer the text asks to check
            // first, for instance with "about 3 months ago" for 90 days.
            if (!lastUsed) {
                advice += ". There is no record of you opening it, so it can most likely go.";
            } else if (wholeDays(*lastUsed, now) < recentlyOpenedDays) {
                advice += ". You opened it " + ago(*lastUsed, now) +
                          ", so check what you used it for before removing it.";
            } else {
                advice +=
                    ". You last opened it " + ago(*lastUsed, now) + ", so it can most likely go.";
            }
            versionAdvice = std::move(advice);
        }
    }

    // Removal.
    const bool helperLike =
        background || containsHelper(row) ||
        (row != nullptr && (row->kind == "File manager extension" || row->kind == "Updater"));
    // The first matching case wins, from the strictest down: a system app, a helper, an app with
    // other versions, one whose installer has a say, one with background jobs, and then the rest.
    // Moving a case changes the advice for apps that fit several; a helper with an older copy, for
    // example, gets the helper's text and not the advice on versions.
    if (app.isSystem) {
        description.removal = "Cannot be removed: it is part of the system.";
    } else if (helperLike) {
        std::vector<std::string> served;
        for (const InstalledApp* other : sameMaker) {
            // Helpers of the same maker are not counted as being served, otherwise two helpers
            // left behind would each be given as the reason to keep the other. An app without a
            // row in the known table does count.
            if (!containsHelper(knownRow(other->bundleID))) {
                served.push_back(other->name);
            }
        }
        description.removal =
            served.empty()
                ? "No other app from this maker is installed, so nothing here needs it any more. "
                  "It can go; delete its background jobs with it so it is not restarted."
                : "It serves " + joined(served, ", ", servedAppsShown) +
                      ". Removing only this piece breaks that feature, and the maker's installer "
                      "usually puts it back. To get rid of it for good, remove those apps too.";
    } else if (versionAdvice) {
        description.removal = *versionAdvice;
    } else if (auto byInstallation = removalByInstallation(app)) {
        // The sentence is moved out of the optional, which exists only for this branch and is not
        // read again.
        description.removal = std::move(*byInstallation);
    } else if (jobs >= 1) {
        // Reached only by apps without a sentence about their installation, for which the jobs
        // have to be removed by hand.
        description.removal =
            "Can be removed. Delete its background jobs too, or they keep trying to start it.";
    } else {
        description.removal = "Can be removed if you no longer use it. Its data stays unless you "
                              "choose to remove that as well.";
    }
    return description;
}

} // namespace orvane
