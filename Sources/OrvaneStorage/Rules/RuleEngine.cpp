/*
 * Gives a path its classification: what kind of data it is, how risky removing it would be, and
 * why. The constructor expands the rule packs into compiled patterns for one home folder, adding
 * this machine's places for macOS paths, and prepares the lists of protected and system folders
 * that later calls consult. `classify` then normalises the path and asks in a fixed order: policy,
 * rules, credential names, and finally a fallback by location. The order carries meaning, since an
 * earlier answer hides later ones. Disk checks for rule conditions and repositories go through
 * `exists_`, which a caller can replace.
 */
#include "OrvaneStorage/Rules/RuleEngine.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Joined.hpp"
#include "OrvaneStorage/Planner/CleanupLocations.hpp"
#include "OrvaneStorage/Rules/CredentialFileName.hpp"
#include "OrvaneStorage/Rules/DefaultRulePack.hpp"
#include "OrvaneStorage/Safety/VolumeTrash.hpp"
#include "Platform/HomeFolder.hpp"
#include "Platform/HomeSpelling.hpp"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace orvane {
namespace {

// Checked in this order after the system data areas, outside the home folder. The rules'
// own macOS names: the constructor turns each into this machine's folders through the place
// map (`linuxPlaces`) before any path is compared with it.
const std::vector<std::string>& macSystemLocations() {
    static const std::vector<std::string> locations = {
        "/System",         "/usr",         "/bin",           "/sbin",
        "/private/var/db", "/private/etc", "/Library/Apple", "/private/var/vm",
        "/cores",          "/dev",         "/Volumes",       "/Network",
        "/Applications",   "/Library"};
    return locations;
}

std::string parentOf(const std::string& path) {
    // The parent of "/a" is "/", and a text without a slash also gives "/", so climbing ends at
    // the root.
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string child(const std::string& folder, std::string_view name) {
    return folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
}

bool sameOrBelow(std::string_view path, std::string_view folder) {
    return PathUtil::isSameOrInside(path, folder);
}

// Builds a verdict that rests on no rule, so `ruleID` stays unset and the evidence names no
// source. `unitPath` is filled in where the caller knows which folder the verdict is about.
Classification fallback(std::string title, DataCategory category, RiskLevel risk,
                        RegenerationCost regeneration, Confidence confidence, std::string kind,
                        std::string detail, std::optional<std::string> unitPath = std::nullopt) {
    Classification c;
    c.category = category;
    c.risk = risk;
    c.regeneration = regeneration;
    c.confidence = confidence;
    c.evidence.push_back(Evidence{std::move(kind), std::move(detail), std::nullopt});
    c.title = std::move(title);
    c.unitPath = std::move(unitPath);
    return c;
}

// What `rule` says of any unit of its: category, risk, regeneration and confidence.
Classification measuresOf(const StorageRule& rule) {
    Classification c;
    c.category = rule.category;
    c.risk = rule.risk;
    c.regeneration = rule.regeneration;
    c.confidence = rule.confidence;
    return c;
}

// The places here of a rule's pattern written with its macOS prefix. The state folder, the
// place of the logs folder, keeps what applications keep between runs (histories, keys,
// indexes, undo files) beside their logs: for the rules it is a place of applications' data,
// and only what its name calls a log is a log there (the log rule names those itself).
std::vector<std::string> placesOfPattern(const platform::PlaceMap& places,
                                         const std::string& pattern) {
    // The macOS trash holds what was discarded itself; the freedesktop trash holds it in its
    // `files` folder, beside the records in `info` that go with it. The trash folder itself
    // stays, as the file manager keeps it.
    const std::string trash = places.home() + "/.Trash";
    if (PathUtil::isSameOrInside(pattern, trash)) {
        std::vector<std::string> contents;
        for (const std::string& place : places.linuxPlaces(trash)) {
            contents.push_back(place + "/files" + pattern.substr(trash.size()));
        }
        return contents;
    }
    std::vector<std::string> found = places.linuxPlaces(pattern);
    const std::string logs = places.home() + "/Library/Logs";
    const std::string data = places.home() + "/Library/Application Support";
    const std::vector<std::string> stateFolders = places.linuxPlaces(logs);
    if (PathUtil::isSameOrInside(pattern, logs)) {
        // Removes the state folders from what a logs pattern maps to; otherwise a rule for logs
        // would take in the histories and keys kept there.
        std::erase_if(found, [&](const std::string& place) {
            return std::any_of(
                stateFolders.begin(), stateFolders.end(),
                [&](const std::string& state) { return PathUtil::isSameOrInside(place, state); });
        });
    } else if (pattern.starts_with(data + "/")) {
        // The reverse for application data: "/Library/Application Support/X" below the home leaves
        // "/X", which is added under each state folder. A pattern for the data folder as a whole
        // does not get here, because the test asks for a slash after it.
        for (const std::string& state : stateFolders) {
            found.push_back(state + pattern.substr(data.size()));
        }
    }
    return found;
}

} // namespace

RuleEngine::RuleEngine(std::string home, std::optional<std::vector<RulePack>> packs,
                       std::vector<RulePack> extraPacks, std::vector<std::string> alwaysProtected,
                       std::optional<std::vector<std::string>> systemDataAreas, Exists exists)
    : home_(std::move(home)), spelling_(home_) {
    const platform::PlaceMap places = platform::PlaceMap::forHome(home_);
    // Explicit areas win. Otherwise they are worked out just for the home of the user running the
    // process; for another home the list stays empty, and paths outside it are judged by the
    // system locations instead.
    if (systemDataAreas) {
        systemDataAreas_ = PathUtil::normalizeAll(*systemDataAreas);
    } else if (platform::isRunningUsersHome(home_)) {
        systemDataAreas_ = PathUtil::normalizeAll(systemDataPlaces(places, userTempRoot()));
    }

    // Given packs replace the built-in one, while extra packs are appended to either. The order
    // matters later: on equal matches the rule compiled first is kept.
    packs_ = packs ? std::move(*packs) : std::vector<RulePack>{DefaultRulePack::pack()};
    packs_.insert(packs_.end(), std::make_move_iterator(extraPacks.begin()),
                  std::make_move_iterator(extraPacks.end()));
    alwaysProtected_ = PathUtil::normalizeAll(alwaysProtected);
    packageManaged_ = PathUtil::normalizeAll(places.packageManagerFolders());

    // The Linux system folders stand beside the macOS ones, so that the fallback errs
    // toward "protected".
    std::unordered_set<std::string> seen;
    const auto addLocation = [&](const std::string& location) {
        // `seen` drops repeats, since a macOS location and its place here can be the same folder,
        // and the first position is kept.
        if (seen.insert(location).second) {
            systemLocations_.push_back(location);
        }
    };
    for (const std::string& location : macSystemLocations()) {
        addLocation(location);
        for (const std::string& place : places.linuxPlaces(location)) {
            addLocation(place);
        }
    }
    for (const std::string& location : platform::PlaceMap::linuxSystemFolders()) {
        addLocation(location);
    }

    for (const RulePack& pack : packs_) {
        for (const StorageRule& rule : pack.rules) {
            CompiledRule compiledRule{rule, {}};
            for (const std::string& text : rule.patterns) {
                // A pattern that does not compile is skipped by itself; the rule's other patterns
                // still apply.
                auto pattern = CompiledPattern::compile(text, home_);
                if (!pattern) {
                    continue;
                }
                compiledRule.patterns.push_back(std::move(*pattern));
                // The same pattern at this system's places of its macOS prefix.
                std::string expanded = text;
                // Repeats the expansion of "~" done by `compile`, because the place map is asked
                // about absolute paths.
                if (text == "~" || text.rfind("~/", 0) == 0) {
                    expanded = home_ + text.substr(1);
                }
                if (expanded.empty() || expanded.front() != '/') {
                    continue;
                }
                for (const std::string& place : placesOfPattern(places, expanded)) {
                    if (auto linux = CompiledPattern::compile(place, home_)) {
                        compiledRule.patterns.push_back(std::move(*linux));
                    }
                }
            }
            // The rule is kept even if none of its patterns compiled, so that lookups by id still
            // find it. `credentialVerdict` and `volumeTrashVerdict` take their measures from a
            // rule in that way.
            compiled_.push_back(std::move(compiledRule));
        }
    }

    for (const DefaultRulePack::PlaceTitle& place : DefaultRulePack::placeTitles()) {
        if (auto pattern = CompiledPattern::compile(place.path, home_)) {
            placeTitles_[place.ruleID].push_back(
                PlaceWords{std::move(*pattern), place.title, place.note});
        }
    }
    for (const DefaultRulePack::UnprotectedPlace& place : DefaultRulePack::unprotectedPlaces()) {
        if (auto pattern = CompiledPattern::compile(place.pattern, home_)) {
            unprotected_[place.ruleID].push_back(std::move(*pattern));
        }
    }
    for (const DefaultRulePack::PlaceOwner& place : DefaultRulePack::placeOwners()) {
        // Dropping the "~" turns "~/x" into the home path followed by "/x". These keys are
        // compared as plain strings in `ruleVerdict`, so a wildcard in them would not be expanded.
        placeOwners_[place.ruleID][home_ + place.path.substr(1)] = place.ownerName;
    }

    // The default check uses `lstat`, so a link counts as present even when its target is gone.
    exists_ = exists ? std::move(exists) : Exists([](const std::string& path) {
        struct stat status {};
        return ::lstat(path.c_str(), &status) == 0;
    });
}

std::vector<StorageRule> RuleEngine::rules() const {
    std::vector<StorageRule> result;
    result.reserve(compiled_.size());
    for (const CompiledRule& compiledRule : compiled_) {
        result.push_back(compiledRule.rule);
    }
    return result;
}

std::optional<StorageRule> RuleEngine::rule(std::string_view id) const {
    // With the same id in two packs, the rule of the earlier pack is returned.
    for (const CompiledRule& compiledRule : compiled_) {
        if (compiledRule.rule.id == id) {
            return compiledRule.rule;
        }
    }
    return std::nullopt;
}

bool RuleEngine::insideHome(std::string_view path) const {
    // The slash after the prefix is what separates a subfolder from a sibling: with the home
    // "/home/u", "/home/u/a" is inside and "/home/u2" is not. The root as home contains everything
    // and needs its own test, as its slash is part of the prefix.
    return path == home_ || home_ == "/" ||
           (path.size() > home_.size() && path.compare(0, home_.size(), home_) == 0 &&
            path[home_.size()] == '/');
}

std::string RuleEngine::abbreviated(std::string_view path) const {
    if (path == home_) {
        return "~";
    }
    // Same boundary test as in `insideHome`: "/home/u/a" becomes "~/a", while "/home/u2" is
    // returned unchanged.
    if (path.size() > home_.size() && path.compare(0, home_.size(), home_) == 0 &&
        path[home_.size()] == '/') {
        return "~" + std::string(path.substr(home_.size()));
    }
    return std::string(path);
}

// Finds the special wording for the place a rule matched. The depth has to be equal on both sides:
// a title for a folder three components deep must not label a unit two or four deep. The first
// fitting entry wins, and null means that the rule's own words apply. The pointer leads into
// `placeTitles_`, so the engine keeps ownership.
const RuleEngine::PlaceWords*
RuleEngine::wordsAt(const StorageRule& rule,
                    const std::vector<CompiledPattern::Component>& components,
                    std::size_t depth) const {
    if (const auto titled = placeTitles_.find(rule.id); titled != placeTitles_.end()) {
        for (const PlaceWords& words : titled->second) {
            if (words.place.componentCount() == depth &&
                words.place.matchedPrefixLength(components) == depth) {
                return &words;
            }
        }
    }
    return nullptr;
}

std::string RuleEngine::titleAt(const StorageRule& rule,
                                const std::vector<CompiledPattern::Component>& components,
                                std::size_t depth) const {
    const PlaceWords* words = wordsAt(rule, components, depth);
    return words != nullptr ? words->title : rule.title;
}

// The path's components as written, for units, and folded, for matching.
struct RuleEngine::PathUnits {
    // `original` holds views into `normal`, which must outlive this object. Both lists skip empty
    // components and so have equal length, which lets a depth found in `folded` be used on
    // `original`.
    explicit PathUnits(const std::string& normal) : folded(CompiledPattern::componentsOf(normal)) {
        std::string_view rest = normal;
        while (!rest.empty()) {
            rest.remove_prefix(1); // the "/"
            const std::size_t slash = std::min(rest.find('/'), rest.size());
            if (slash > 0) {
                original.push_back(rest.substr(0, slash));
            }
            rest.remove_prefix(slash);
        }
    }

    // The path of the first `depth` components.
    std::string unit(std::size_t depth) const {
        // `depth` must not exceed the number of components. For "/Home/A/b" a depth of 2 gives
        // "/Home/A", with the case as written, since the result names a real folder; a depth of 0
        // gives the root.
        std::string unit;
        for (std::size_t i = 0; i < depth; ++i) {
            unit += '/';
            unit += original[i];
        }
        return unit.empty() ? std::string("/") : unit;
    }

    std::vector<std::string_view> original;
    std::vector<CompiledPattern::Component> folded;
};

// The best candidate so far of one kind. `rule` points into `compiled_` and is not owned.
// `literals` and `namesPlace` carry information for ordinary rules; protected matches are ranked
// by depth alone and leave them at 0 and false.
struct RuleEngine::RuleMatch {
    const CompiledRule* rule = nullptr;
    std::size_t depth = 0;
    std::size_t literals = 0;
    // The pattern names its place by the place's own name: anchored, no wildcard in its
    // last component (a browser profile's "Code Cache", whatever the profile is called).
    bool namesPlace = false;
};

struct RuleEngine::RuleMatches {
    std::optional<RuleMatch> bestProtected;
    std::optional<RuleMatch> bestOrdinary;

    // A cache or log that a rule names by its own place comes back by itself, whatever
    // protected place holds it (Telegram's media cache inside its session folder, kubectl's
    // cache beside its configuration); a pattern that only says where caches lie does not
    // reach into a protected place.
    const std::optional<RuleMatch>& deciding() const {
        // Every condition has to hold for the ordinary rule to win. With a protected match at
        // depth 3, a named cache at depth 5 comes through, but one at depth 3 or a rule of another
        // category at depth 5 does not.
        const bool cacheInsideProtected =
            bestProtected && bestOrdinary && bestOrdinary->depth > bestProtected->depth &&
            bestOrdinary->namesPlace &&
            (bestOrdinary->rule->rule.category == DataCategory::cache ||
             bestOrdinary->rule->rule.category == DataCategory::packageCache ||
             bestOrdinary->rule->rule.category == DataCategory::log) &&
            !CleanupLocations::isGenericLocationRule(bestOrdinary->rule->rule.id);
        return bestProtected && !cacheInsideProtected ? bestProtected : bestOrdinary;
    }
};

Classification RuleEngine::classify(std::string_view path, bool isDirectory) const {
    std::optional<std::string> normal = PathUtil::normalize(path);
    if (normal) {
        // Typed through the link to the home: the rules know the home by its resolved path.
        normal = spelling_.resolved(std::move(*normal));
    }
    // A path that cannot be normalised cannot be compared with anything, so it is reported as
    // protected instead of being left to the fallbacks.
    if (!normal) {
        return fallback("Invalid path", DataCategory::unknown, RiskLevel::protected_,
                        RegenerationCost::impossible, Confidence::low, "validation",
                        "Not a normalised absolute path");
    }
    // Comes before the rules, so that no pack, extra ones included, can offer a location that
    // policy excludes.
    if (auto excluded = policyVerdict(*normal)) {
        return *excluded;
    }
    const PathUnits units(*normal);
    const RuleMatches matches = matchingRules(units);
    // A protected place holds a credential file already.
    if (!matches.bestProtected && !isDirectory) {
        // Asked before the ordinary match is used, so a key file lying in a cache folder gets the
        // credentials verdict and not that of the cache. Folders are left out, as the names tested
        // are those of files.
        if (auto credentials = credentialVerdict(*normal)) {
            return *credentials;
        }
    }
    // The reference leads into `matches`, which stays alive for the rest of the call.
    if (const std::optional<RuleMatch>& deciding = matches.deciding()) {
        return ruleVerdict(deciding->rule->rule, units, deciding->depth);
    }
    return unmatchedVerdict(*normal);
}

std::optional<Classification> RuleEngine::policyVerdict(const std::string& normal) const {
    // Compares in both directions. With "/home/u/keep" on the list, "/home/u/keep/a" is protected
    // for lying inside, and "/home/u" as well, since removing it would take the entry along. The
    // root is refused as soon as the list has an entry.
    for (const std::string& entry : alwaysProtected_) {
        if (normal == entry || entry == "/" || normal == "/" || sameOrBelow(normal, entry) ||
            sameOrBelow(entry, normal)) {
            return fallback("Protected by policy", DataCategory::system, RiskLevel::protected_,
                            RegenerationCost::impossible, Confidence::high, "policy",
                            "Kestrin's own data or a location excluded by policy", entry);
        }
    }
    for (const std::string& folder : packageManaged_) {
        // Checks one direction: the folder itself and what lies below it.
        if (sameOrBelow(normal, folder)) {
            return fallback("Software installed by the package manager", DataCategory::appBinary,
                            RiskLevel::protected_, RegenerationCost::redownload, Confidence::high,
                            "path-convention",
                            "Applications and runtimes the package manager installed for you; "
                            "remove them with its own commands (flatpak uninstall)",
                            folder);
        }
    }
    return std::nullopt;
}

// Goes through all compiled patterns and keeps the best protected and the best ordinary match
// apart, since `deciding` needs both to weigh them. A rule with several patterns can match more
// than once; the better match stays.
RuleEngine::RuleMatches RuleEngine::matchingRules(const PathUnits& units) const {
    RuleMatches matches;
    for (const CompiledRule& compiledRule : compiled_) {
        const StorageRule& rule = compiledRule.rule;
        for (const CompiledPattern& pattern : compiledRule.patterns) {
            const std::optional<std::size_t> depth = pattern.matchedPrefixLength(units.folded);
            // Conditions are tested on the unit the pattern covers, not on the full path, and
            // after the pattern has matched, because they may touch the disk.
            if (!depth || !conditionsHold(rule, units.unit(*depth))) {
                continue;
            }
            if (rule.risk == RiskLevel::protected_) {
                // A carved-out place drops this protected match alone; another protected rule
                // covering the path still counts.
                if (carvedOut(rule, units, *depth)) {
                    continue;
                }
                // The strict comparison keeps the rule compiled first when depths are equal.
                if (!matches.bestProtected || *depth > matches.bestProtected->depth) {
                    matches.bestProtected = RuleMatch{&compiledRule, *depth, 0, false};
                }
                continue;
            }
            const std::size_t literals = pattern.literalCharacters();
            const auto& best = matches.bestOrdinary;
            if (!best || *depth > best->depth ||
                (*depth == best->depth && literals > best->literals)) {
                const auto components = pattern.components();
                // A last component such as "*" says where things lie and not what they are called,
                // so it does not let a cache out of a protected place.
                const bool namesPlace = !pattern.anyDepth() && !components.empty() &&
                                        components.back().find_first_of("*?") == std::string::npos;
                matches.bestOrdinary = RuleMatch{&compiledRule, *depth, literals, namesPlace};
            }
        }
    }
    return matches;
}

// Within each list one existing name is enough, but a rule with both lists needs a hit in both.
// For the unit "/p/build", a required sibling "x" is looked up as "/p/x" and a required child "x"
// as "/p/build/x". An empty list sets no condition.
bool RuleEngine::conditionsHold(const StorageRule& rule, const std::string& unit) const {
    if (!rule.requiresSibling.empty()) {
        const std::string parent = parentOf(unit);
        const bool present =
            std::any_of(rule.requiresSibling.begin(), rule.requiresSibling.end(),
                        [&](const std::string& name) { return exists_(child(parent, name)); });
        if (!present) {
            return false;
        }
    }
    return rule.requiresChild.empty() ||
           std::any_of(rule.requiresChild.begin(), rule.requiresChild.end(),
                       [&](const std::string& name) { return exists_(child(unit, name)); });
}

bool RuleEngine::carvedOut(const StorageRule& rule, const PathUnits& units,
                           std::size_t depth) const {
    const auto carved = unprotected_.find(rule.id);
    return carved != unprotected_.end() &&
           std::any_of(carved->second.begin(), carved->second.end(),
                       [&](const CompiledPattern& place) {
                           const auto placeDepth = place.matchedPrefixLength(units.folded);
                           // The place must lie deeper than the rule's own match. If the rule
                           // matches at depth 3 and the place at depth 5, a path of 6 components
                           // inside the place is released, while one of 4 components cannot match
                           // the place and stays protected.
                           return placeDepth && *placeDepth > depth;
                       });
}

// Goes by the name alone and reads no contents, so a "*.pem" file gets this verdict even if it
// holds a public certificate. The home folder itself and paths outside it are left to the other
// checks.
std::optional<Classification> RuleEngine::credentialVerdict(const std::string& normal) const {
    if (!insideHome(normal) || normal == home_) {
        return std::nullopt;
    }
    const std::string_view name = std::string_view(normal).substr(normal.rfind('/') + 1);
    if (!CredentialFileName::isCredentialName(name)) {
        return std::nullopt;
    }
    // Title, risk and the other measures come from the loaded rule with this id. If the packs hold
    // no such rule, there is no credentials verdict.
    const auto credentials = rule(CredentialFileName::ruleID);
    if (!credentials) {
        return std::nullopt;
    }
    Classification c;
    c.category = credentials->category;
    c.risk = credentials->risk;
    c.regeneration = credentials->regeneration;
    c.confidence = credentials->confidence;
    c.title = credentials->title;
    c.evidence.push_back(Evidence{"rule",
                                  c.title + ": " + abbreviated(normal) +
                                      " is named as a password database or a private key",
                                  credentials->id});
    c.ruleID = credentials->id;
    // The unit is the file alone, so the verdict says nothing about its neighbours.
    c.unitPath = normal;
    return c;
}

// Turns a match into the full classification. The match itself is the first evidence, followed by
// the project marker if the rule asks for one, and then at most one note or reference.
Classification RuleEngine::ruleVerdict(const StorageRule& rule, const PathUnits& units,
                                       std::size_t depth) const {
    const std::string unit = units.unit(depth);
    Classification c = measuresOf(rule);
    const PlaceWords* words = wordsAt(rule, units.folded, depth);
    c.title = words != nullptr ? words->title : rule.title;
    c.evidence.push_back(Evidence{"rule", c.title + ": matches " + abbreviated(unit), rule.id});
    if (!rule.requiresSibling.empty()) {
        // The names are alternatives: `conditionsHold` has found at least one of them, not
        // necessarily all.
        c.evidence.push_back(Evidence{"path-convention",
                                      "Project marker present next to it (" +
                                          joined(rule.requiresSibling, " / ") + ")",
                                      std::nullopt});
    }
    // The place's own note comes before the rule's notes, because those may describe something the
    // place does not hold. A bare reference is given when there is neither.
    if (words != nullptr && !words->note.empty()) {
        c.evidence.push_back(Evidence{"note", words->note, rule.source});
    } else if (!rule.notes.empty()) {
        c.evidence.push_back(Evidence{"note", rule.notes, rule.source});
    } else if (rule.source) {
        c.evidence.push_back(Evidence{"reference", "Documented location", rule.source});
    }
    c.ruleID = rule.id;
    c.ownerBundleIDs = rule.owners;
    c.ownerName = rule.ownerName;
    // Another program's place under the same rule: the rule's owners are not its own.
    if (const auto owned = placeOwners_.find(rule.id); owned != placeOwners_.end()) {
        // An exact lookup of the unit as written, so a path in different letter case keeps the
        // rule's owners even though the patterns ignore case.
        if (const auto owner = owned->second.find(unit); owner != owned->second.end()) {
            c.ownerBundleIDs.clear();
            c.ownerName = owner->second;
        }
    }
    c.nativeCommand = rule.nativeCommand;
    c.busyProcesses = rule.busyProcesses;
    c.unitPath = unit;
    return c;
}

Classification RuleEngine::unmatchedVerdict(const std::string& normal) const {
    // Comes before the system locations: a trash on a volume mounted below one of them, such as
    // "/Volumes", would otherwise be reported as protected.
    if (auto trash = volumeTrashVerdict(normal)) {
        return *trash;
    }
    if (insideHome(normal)) {
        // Inside the home, a working copy is protected as a whole and named as the unit. Other
        // uncovered paths get high risk with low confidence and no unit.
        if (const auto repository = enclosingRepository(normal)) {
            return fallback("Repository contents", DataCategory::repository, RiskLevel::protected_,
                            RegenerationCost::manual, Confidence::high, "path-convention",
                            "Inside a git working copy (" + abbreviated(*repository) + ")",
                            *repository);
        }
        return fallback("Unclassified", DataCategory::unknown, RiskLevel::high,
                        RegenerationCost::impossible, Confidence::low, "rule",
                        "No rule covers this path; unknown data is never selected for cleanup");
    }
    // Must stay ahead of the system locations, since areas can lie inside them. "/Library/Caches"
    // as an area gets high risk here, whereas the location "/Library" would make it protected.
    for (const std::string& area : systemDataAreas_) {
        if (sameOrBelow(normal, area)) {
            return fallback("System data", DataCategory::unknown, RiskLevel::high,
                            RegenerationCost::impossible, Confidence::low, "path-convention",
                            "In a system-wide data area outside the home folder");
        }
    }
    for (const std::string& location : systemLocations_) {
        // The slash test keeps the match on whole components: "/usr" covers "/usr/lib" but not
        // "/usrdata".
        if (normal == location ||
            (normal.size() > location.size() && normal.compare(0, location.size(), location) == 0 &&
             normal[location.size()] == '/')) {
            return fallback("System location", DataCategory::system, RiskLevel::protected_,
                            RegenerationCost::impossible, Confidence::high, "path-convention",
                            "System-managed location outside the home folder");
        }
    }
    // What is outside the home and still unknown ends up protected, stricter than the unknown data
    // inside it.
    return fallback("Unknown location", DataCategory::unknown, RiskLevel::protected_,
                    RegenerationCost::impossible, Confidence::low, "path-convention",
                    "Outside the home folder and not covered by any rule");
}

std::optional<Classification> RuleEngine::volumeTrashVerdict(const std::string& normal) const {
    // Asks with the id of the user running the process, as a volume's trash is kept per user.
    const std::optional<std::string> contents = VolumeTrash::contentsFolder(normal, ::getuid());
    if (!contents) {
        return std::nullopt;
    }
    // Borrows the measures of the home trash rule, so both kinds of trash are judged alike.
    // Without that rule in the packs the path goes on to the remaining fallbacks.
    const auto trash = std::find_if(compiled_.begin(), compiled_.end(),
                                    [](const CompiledRule& c) { return c.rule.id == "mac.trash"; });
    if (trash == compiled_.end()) {
        return std::nullopt;
    }
    const StorageRule& rule = trash->rule;
    Classification c = measuresOf(rule);
    c.title = rule.title;
    c.evidence.push_back(Evidence{"rule", c.title + ": matches " + *contents, rule.id});
    // What the home trash's contents say of themselves holds for every trash's.
    std::string note = rule.notes;
    if (const auto titled = placeTitles_.find(rule.id); titled != placeTitles_.end()) {
        // Takes the first place note that has a text, without comparing its pattern, because the
        // path lies on another volume and would not match a place in the home.
        for (const PlaceWords& words : titled->second) {
            if (!words.note.empty()) {
                note = words.note;
                break;
            }
        }
    }
    if (!note.empty()) {
        c.evidence.push_back(Evidence{"note", note, rule.source});
    }
    c.ruleID = rule.id;
    c.unitPath = contents;
    return c;
}

// Climbs from the path towards the home and returns the nearest folder that contains ".git". For
// "/home/u/p/src" it tries "src", then "p", and stops at "/home/u" without testing it, since a
// repository in the home itself would otherwise claim everything below. At most 40 folders are
// tried; beyond that the answer is none.
std::optional<std::string> RuleEngine::enclosingRepository(const std::string& path) const {
    if (path == home_) {
        return std::nullopt;
    }
    std::string folder = path;
    for (int budget = 40; budget > 0; --budget) {
        if (folder == home_ || !insideHome(folder)) {
            return std::nullopt;
        }
        // Asks for existence and not for a folder, so the ".git" file of a linked worktree or a
        // submodule counts as well.
        if (exists_(child(folder, ".git"))) {
            return folder;
        }
        folder = parentOf(folder);
    }
    return std::nullopt;
}

std::optional<std::string> RuleEngine::userTempRoot() {
    const char* configured = std::getenv("TMPDIR");
    std::string root = configured != nullptr ? configured : "";
    // A value that is unset, empty, relative or longer than 1024 characters is replaced, so the
    // result is an absolute path in each case.
    if (root.empty() || root.front() != '/' || root.size() > 1024) {
        root = "/tmp";
    }
    // Trailing slashes go, as in "/var/tmp/" to "/var/tmp", but a lone "/" is kept.
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root;
}

// The rules' own table, in macOS names; `systemDataPlaces` gives this machine's folders.
std::vector<std::string> RuleEngine::systemDataAreas(const std::optional<std::string>& userTemp) {
    std::vector<std::string> areas = {
        "/Library/Caches",       "/Library/Logs",
        "/Library/Updates",      "/Library/Application Support",
        "/Library/Developer",    "/private/var/log",
        "/Users/Shared",         "/Applications",
        "/Library/LaunchAgents", "/Library/LaunchDaemons",
    };
    if (userTemp) {
        areas.push_back(*userTemp);
    }
    return areas;
}

std::vector<std::string> RuleEngine::systemDataPlaces(const platform::PlaceMap& places,
                                                      const std::optional<std::string>& userTemp) {
    // Asks for the table without the temporary folder, which is added below together with the
    // shared ones, so that it is in the list once from here before the map translates it.
    std::vector<std::string> areas = systemDataAreas(std::nullopt);
    if (userTemp) {
        const auto& shared = platform::PlaceMap::sharedTemporaryFolders();
        areas.insert(areas.end(), shared.begin(), shared.end());
        areas.push_back(*userTemp);
    }
    return places.folders(areas);
}

} // namespace orvane
