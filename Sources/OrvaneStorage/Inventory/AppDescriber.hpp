#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Inventory/AppDescription.hpp"
#include "OrvaneStorage/Inventory/InstalledApp.hpp"
#include "OrvaneStorage/Inventory/OwnershipGraph.hpp"
#include "Platform/PlaceMap.hpp"
#include "Platform/PropertyList.hpp"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Describes an installed application in plain words, and the small decisions that needs:
// which installed applications are versions of one product and which is newer, how long ago
// a date was, and how a maker is named. Stateless; any thread. Nothing here fails or changes
// anything; only `makerName` and `describe` read the file system (folder listings and the
// bundle's property list).
class AppDescriber {
public:
    using InfoDictionary = platform::PropertyListValue::Dictionary;
    using LastUsedOf = std::function<std::optional<Date>(const std::string& bundlePath)>;

    // Another maker's helper, updater or tool, recognised by a lower-case identifier prefix.
    struct KnownApp {
        std::string_view prefix;
        std::string_view kind;
        std::string_view what;
    };
    // Tried in order; the first prefix that begins the lower-cased identifier wins.
    static const std::array<KnownApp, 22>& known();
    // The last part of an "LSApplicationCategoryType" value to a noun phrase ("utility").
    static const std::map<std::string, std::string, std::less<>>& categories();

    // A desktop entry's menu category to the key of `categories` that says the same, most
    // telling first: an entry's category is the first row among its Categories= values
    // ("Game" before "Utility", "Finance" before "Office").
    struct MenuCategory {
        std::string_view category;
        std::string_view key;
    };
    static const std::array<MenuCategory, 21>& menuCategories();

    // The application folders whose entries get no location line: the places here of the
    // fixed list, without the folders that only macOS has.
    static std::vector<std::string> standardApplicationFolders(const platform::PlaceMap& places);
    // Where maker folders are looked for, in order, as they are in `places`.
    static std::vector<std::string> makerRoots(const platform::PlaceMap& places);

    // The description of `app` against `graph` (whose applications are searched for other
    // versions and the same maker's apps), with every day count taken against `now`. `info`
    // is the application's information dictionary; nothing reads it from the bundle.
    // `lastUsedOf` is asked only for the other versions listed. `places` gives the home's
    // folders here.
    static AppDescription
    describe(const InstalledApp& app, const OwnershipGraph& graph, std::optional<Date> lastUsed,
             bool running, Date now, const std::optional<InfoDictionary>& info,
             const LastUsedOf& lastUsedOf,
             const platform::PlaceMap& places = platform::PlaceMap::forRunningUser());

    // The product name without trailing version words ("Adobe Photoshop 2024" gives "adobe
    // photoshop"), lower case; a single word is never removed.
    static std::string baseName(std::string_view name);
    // `of` and the other non-system applications of `in` with its base name, newest first
    // (stable); just `of` for a system application or a base name under 3 characters.
    static std::vector<InstalledApp> versions(const InstalledApp& of,
                                              const std::vector<InstalledApp>& in);
    // Whether `a` is newer than `than`: by the year in their names, then by version numbers.
    static bool isNewer(const InstalledApp& a, const InstalledApp& than);
    // "in the last day", "12 days ago", "about 3 months ago", "about 2 years ago".
    static std::string ago(Date date, Date now);
    // The name of the first entry of `roots` that squashes to the maker label, else the label
    // written in words ("red-giant" gives "Red Giant").
    static std::string makerName(std::string_view label, const std::vector<std::string>& roots);

    // (later − earlier) in whole days, truncated toward zero.
    static std::int64_t wholeDays(Date earlier, Date later);
};

} // namespace orvane
