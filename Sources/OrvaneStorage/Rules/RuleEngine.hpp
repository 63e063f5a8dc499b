#pragma once

#include "OrvaneStorage/Rules/Classification.hpp"
#include "OrvaneStorage/Rules/CompiledPattern.hpp"
#include "OrvaneStorage/Rules/RulePack.hpp"
#include "Platform/HomeSpelling.hpp"
#include "Platform/PlaceMap.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

// The compiled rule set for one home folder: what lies at a path, how risky removing it is,
// and why. Rules come from the base packs (the built-in pack by default) followed by extra
// packs; every pattern is compiled once, and a pattern that names a macOS place also
// matches that place's folders here (the place map), while the rule keeps its own text.
// Where no rule decides, a fixed fallback verdict answers, never one selectable for cleanup.
//
// Invariant: nothing changes after construction, so one engine serves any number of
// threads at once; `exists` must be safe to call from several threads.
class RuleEngine {
public:
    using Exists = std::function<bool(const std::string& path)>;

    struct CompiledRule {
        StorageRule rule;
        std::vector<CompiledPattern> patterns;
    };

    // `packs` absent means the built-in pack alone; `systemDataAreas` absent means this
    // system's data areas when `home` is the running user's home folder and none otherwise;
    // `exists` absent means lstat succeeds. Entries of `alwaysProtected` and
    // `systemDataAreas` that do not normalise, and patterns that do not compile, are
    // dropped. Never fails.
    explicit RuleEngine(std::string home, std::optional<std::vector<RulePack>> packs = std::nullopt,
                        std::vector<RulePack> extraPacks = {},
                        std::vector<std::string> alwaysProtected = {},
                        std::optional<std::vector<std::string>> systemDataAreas = std::nullopt,
                        Exists exists = {});

    const std::string& home() const { return home_; }
    const std::vector<RulePack>& packs() const { return packs_; }
    const std::vector<std::string>& alwaysProtected() const { return alwaysProtected_; }
    const std::vector<std::string>& systemDataAreas() const { return systemDataAreas_; }
    const std::vector<CompiledRule>& compiled() const { return compiled_; }

    std::vector<StorageRule> rules() const;
    // The first rule with exactly this id, in pack order.
    std::optional<StorageRule> rule(std::string_view id) const;

    // The verdict on one path. `isDirectory` changes it only for a file that its name
    // calls a password database or a private key (CredentialFileName), which is protected
    // wherever it lies in the home folder. A path below the running user's home as named
    // through a link to it is classified as the same path below the resolved home. Never
    // fails.
    Classification classify(std::string_view path, bool isDirectory = false) const;

    // A reason text naming the first protected location a rule names below `path`, or,
    // when `repositories`, the first git working copy at most `repositoryDepth` levels
    // below it within `maxFolders` folders; nothing when there is neither. Never fails.
    std::optional<std::string> protectedInside(std::string_view path, bool repositories,
                                               std::int64_t repositoryDepth,
                                               std::int64_t maxFolders) const;

    // A reason text naming the first file below the folder `path` that holds a password
    // database, a private key or an environment file's secret (CredentialSearch, within its
    // bounds and at most `maxFolders` folders); nothing when there is none. Never fails.
    std::optional<std::string> credentialsInside(std::string_view path,
                                                 std::int64_t maxFolders) const;
    // The title of what such a file is ("Credentials and keys").
    std::string credentialsTitle() const;

    // The first existing path below `under` whose components match `rest` (folded pattern
    // components), trying names in ascending order and descending only into real folders.
    static std::optional<std::string>
    firstExisting(const std::string& under, std::span<const CompiledPattern::Component> rest);
    // A folder 1 to `depth` levels below `path` that holds ".git", breadth first, giving up
    // after `maxFolders` folders.
    static std::optional<std::string> repositoryBelow(const std::string& path, std::int64_t depth,
                                                      std::int64_t maxFolders);

    // The per-user temporary root that the system data areas end with: here the folder
    // the user's temporary files go to, $TMPDIR when it is an absolute path (trailing
    // slashes removed), otherwise "/tmp". Touches nothing on disk and never fails.
    static std::optional<std::string> userTempRoot();

    // The fixed system data areas, in order, followed by `userTemp` when given.
    static std::vector<std::string> systemDataAreas(const std::optional<std::string>& userTemp);

    // The system data areas as folders of this system: the fixed areas through the place
    // map, each replaced in its position by its places here (an area without any stays as
    // given), then, when `userTemp` is given, the shared temporary folders and `userTemp`.
    static std::vector<std::string> systemDataPlaces(const platform::PlaceMap& places,
                                                     const std::optional<std::string>& userTemp);

    // Signed extra packs (RuleEngineSignedPacks.cpp).

    // Base64 of the raw Ed25519 public key that verifies extra packs, set at build time.
    static std::string_view vendorPublicKeyBase64();
    // Reads the ".json" files of `folder` (not its subfolders) in ascending name order and
    // accepts those signed under `publicKey` (the built-in key when absent), well formed,
    // of format 1, at least `minimumVersion` and with an id not seen before; every other
    // ".json" file is reported with the first reason that refused it. Never fails.
    static std::pair<std::vector<RulePack>, RulePackLoadReport>
    loadSignedPacks(const std::filesystem::path& folder,
                    const std::optional<std::vector<std::uint8_t>>& publicKey,
                    std::int64_t minimumVersion);
    // Whether `signature` is a valid Ed25519 signature of `pack` under the 32-byte raw
    // public key `publicKey`; false for a malformed key or signature.
    static bool verify(std::span<const std::uint8_t> pack, std::span<const std::uint8_t> signature,
                       std::span<const std::uint8_t> publicKey);
    // The 64-byte Ed25519 signature of `pack` under the 32-byte raw private key. Throws
    // std::runtime_error when the key is not usable.
    static std::vector<std::uint8_t> sign(std::span<const std::uint8_t> pack,
                                          std::span<const std::uint8_t> privateKey);

private:
    std::optional<std::string> enclosingRepository(const std::string& path) const;
    bool insideHome(std::string_view path) const;
    std::string abbreviated(std::string_view path) const;

    // The steps of classify, each of a normalised absolute path.
    struct PathUnits;
    struct RuleMatch;
    struct RuleMatches;
    // Kestrin's own data or a place policy excludes, then what a package manager installed
    // in the home: before every rule, which would call such a folder application data.
    std::optional<Classification> policyVerdict(const std::string& normal) const;
    // The deepest protected rule and the deepest, then most literal, ordinary rule whose
    // patterns match the path and whose conditions hold.
    RuleMatches matchingRules(const PathUnits& units) const;
    // Whether the marker beside `unit` and the child in it, where `rule` wants them, exist.
    bool conditionsHold(const StorageRule& rule, const std::string& unit) const;
    // Whether a place inside the protected `rule`'s unit of `depth` components that the rule
    // does not cover holds the path.
    bool carvedOut(const StorageRule& rule, const PathUnits& units, std::size_t depth) const;
    // A password database or a private key by its name, wherever it lies in the home.
    std::optional<Classification> credentialVerdict(const std::string& normal) const;
    // What `rule` says of its unit of `depth` components.
    Classification ruleVerdict(const StorageRule& rule, const PathUnits& units,
                               std::size_t depth) const;
    // The title of that unit: its place's own, or the rule's.
    std::string titleAt(const StorageRule& rule,
                        const std::vector<CompiledPattern::Component>& components,
                        std::size_t depth) const;
    // The fixed verdicts where no rule decides: a volume's trash, a repository's contents or
    // unclassified in the home, system data, a system location or an unknown place outside it.
    Classification unmatchedVerdict(const std::string& normal) const;
    // The trash rule's verdict on the contents of a volume's trash of the running user
    // (VolumeTrash), in the words of the home trash's contents; none for any other path.
    std::optional<Classification> volumeTrashVerdict(const std::string& normal) const;

    std::string home_;
    // Paths typed through a link to the home, put in it.
    platform::HomeSpelling spelling_;
    std::vector<RulePack> packs_;
    std::vector<std::string> alwaysProtected_;
    std::vector<std::string> systemDataAreas_;
    std::vector<std::string> systemLocations_;
    // What a package manager keeps in the home folder for itself.
    std::vector<std::string> packageManaged_;
    std::vector<CompiledRule> compiled_;
    // What a unit with words of its own is called and, where it says more, what removing it
    // costs; named by a pattern that covers exactly the unit (DefaultRulePack::placeTitles).
    struct PlaceWords {
        CompiledPattern place;
        std::string title;
        // Empty: the rule's notes.
        std::string note;
    };
    // Per rule id, the units that have words of their own.
    std::map<std::string, std::vector<PlaceWords>, std::less<>> placeTitles_;
    // The words of `rule`'s unit made of the first `depth` of the folded `components`, or
    // none where the rule's own apply.
    const PlaceWords* wordsAt(const StorageRule& rule,
                              const std::vector<CompiledPattern::Component>& components,
                              std::size_t depth) const;
    // Per protected rule id, the places inside its folders that it does not cover
    // (DefaultRulePack::unprotectedPlaces).
    std::map<std::string, std::vector<CompiledPattern>, std::less<>> unprotected_;
    // Per rule id, the units another program keeps (DefaultRulePack::placeOwners).
    std::map<std::string, std::map<std::string, std::string>, std::less<>> placeOwners_;
    Exists exists_;
};

} // namespace orvane
