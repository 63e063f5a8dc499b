/*
 * Makes model candidates from three sources: age groups of attachment folders, the surplus files
 * of duplicate groups, and local snapshots. Each candidate joins a proposal, which describes what
 * would be removed, with the evidence the model reads and a guard text. Attachment roots and
 * duplicate files are classified by the rules first, and a protected one yields nothing. Snapshots
 * are known here only by name, so their risk, category and size are set to fixed values. The three
 * methods do not call one another and need no particular order.
 */
#include "OrvaneStorage/Evidence/ExtraCandidateSources.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Attachments/AttachmentStores.hpp"
#include "OrvaneStorage/Content/ContentProbe.hpp"
#include "OrvaneStorage/Content/UnicodeText.hpp"
#include "OrvaneStorage/Evidence/AgePhrase.hpp"
#include "OrvaneStorage/Evidence/EvidenceRevision.hpp"
#include "OrvaneStorage/Evidence/Internal/ExtraCandidateParts.hpp"
#include "OrvaneStorage/Evidence/NameShapes.hpp"
#include "OrvaneStorage/Volumes/SnapshotOrigin.hpp"

#include <algorithm>
#include <ctime>
#include <sys/stat.h>

namespace orvane {

namespace {

using namespace ExtraCandidateParts;

// Attachment folders can hold hundreds of thousands of files; a store's scan stops here.
constexpr std::int64_t maxAttachmentFiles = 400000;

// A snapshot name is tested against these two prefixes in this order; one with neither is handed
// to `SnapshotOrigin`.
constexpr std::string_view timeMachinePrefix = "com.apple.TimeMachine.";
constexpr std::string_view systemUpdatePrefix = "com.apple.os.update-";

// With an empty mix, 3 members aged 5 to 40 days give "3 files; 5 to 40 days old"; otherwise the
// mix follows the count after a colon.
std::string attachmentContent(const AttachmentBucket& bucket) {
    std::string content = std::to_string(bucket.members.size()) + " files";
    if (!bucket.mix.empty()) {
        content += ": " + bucket.mix;
    }
    return content + "; " + std::to_string(bucket.newestDays) + " to " +
           std::to_string(bucket.oldestDays) + " days old";
}

// One age group of a store's root as a candidate. A group of the store's first root keeps the
// store's own id; a later root's group adds the root, so no two groups share an id.
ModelCandidate attachmentCandidate(const AttachmentStore& store, const std::string& root,
                                   const struct stat& status, Classification classification,
                                   const AttachmentBucket& bucket, Date now,
                                   const std::string& home) {
    const bool firstRoot = root == store.roots.front();
    CleanupProposal proposal = plainProposal();
    // The line break keeps a later root's path and the label from running together in the digest.
    // Changing any part of this text changes the ids.
    proposal.id =
        "set-" + CleanupPlanner::digest(store.id + (firstRoot ? "" : root + "\n") + bucket.label);
    // The path names the whole root, not the group; which files belong to the group is told by
    // `members` alone.
    proposal.path = root;
    proposal.displayPath = PathUtil::abbreviate(root, home) + " \u2014 " + bucket.label;
    proposal.title = store.title + ", " + bucket.label;
    proposal.kind = ItemKind::directory;
    proposal.identity = FileIdentity{platform::FileKey::of(status), true};
    // One sum fills all three figures, as nothing finer than the group's total is known here.
    proposal.size = SizeEstimate{bucket.bytes,
                                 bucket.bytes,
                                 bucket.bytes,
                                 ReclaimCertainty::likelyLower,
                                 {"Sum of the files in this age group."}};
    proposal.fileCount = static_cast<std::int64_t>(bucket.members.size());
    // `classification` is this call's own copy, so the group's title does not leak into the root's
    // next group.
    classification.title = proposal.title;
    proposal.classification = std::move(classification);
    proposal.ownerName = store.app;
    proposal.lastModified = now;
    // An empty group keeps `now`: `max_element` would return the end iterator, which must not be
    // dereferenced.
    if (!bucket.members.empty()) {
        proposal.lastModified = std::max_element(bucket.members.begin(), bucket.members.end(),
                                                 [](const FileMember& a, const FileMember& b) {
                                                     return a.modified < b.modified;
                                                 })
                                    ->modified;
    }
    proposal.members = bucket.members;

    ItemEvidence evidence;
    evidence.path = proposal.displayPath;
    evidence.kind = "file set";
    evidence.sizeBytes = bucket.bytes;
    evidence.fileCount = proposal.fileCount;
    evidence.modifiedDays = evidenceDays(bucket.newestDays);
    evidence.ownerName = store.app;
    evidence.content = attachmentContent(bucket);
    evidence.hints = {"attachments: " + store.title, "age group: " + bucket.label, store.note};
    // Under revision 1 the hints end with the store's note, so the age phrase has to stay behind
    // this test.
    if (EvidenceRevision::current() >= 2) {
        evidence.hints.push_back(agePhrase(evidenceDays(bucket.newestDays), "newest file"));
    }
    return ModelCandidate{std::move(proposal), std::move(evidence), std::string(ownDataGuard)};
}

// The date a snapshot name gives in the form yyyy-MM-dd-HHmmss, read in the local time zone;
// none unless the whole text has exactly that form and names a real moment.
std::optional<Date> snapshotDate(std::string_view text) {
    // Each "d" stands for a digit and each "-" for itself, as in "2024-03-09-174501".
    constexpr std::string_view shape = "dddd-dd-dd-dddddd";
    if (text.size() != shape.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // The first test refuses a digit in place of a hyphen and the reverse; the second refuses
        // other separators, so "2024/03/09-174501" fails at its first slash.
        if ((shape[i] == 'd') != digit || (shape[i] == '-' && text[i] != '-')) {
            return std::nullopt;
        }
    }
    // Does no checking of its own: it relies on the shape test above having proved that these
    // positions hold digits. In "2024-03-09-174501", `number(11, 2)` gives 17.
    const auto number = [&](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    std::tm fields{};
    // `std::tm` counts years from 1900 and months from 0, so 2024 is stored as 124 and March as 2.
    fields.tm_year = number(0, 4) - 1900;
    fields.tm_mon = number(5, 2) - 1;
    fields.tm_mday = number(8, 2);
    fields.tm_hour = number(11, 2);
    fields.tm_min = number(13, 2);
    fields.tm_sec = number(15, 2);
    // A negative value lets `mktime` work out whether daylight saving time applies on that date.
    fields.tm_isdst = -1;
    // `mktime` rewrites its argument, so the fields asked for are kept for comparison. The hour is
    // not compared: a time skipped by a clock change may come back with another hour and still
    // passes, while hour 24 is refused because it moves the day.
    const std::tm asked = fields;
    const std::time_t seconds = std::mktime(&fields);
    // mktime normalises 31 February into March; such a name names no moment.
    if (seconds == static_cast<std::time_t>(-1) || fields.tm_mday != asked.tm_mday ||
        fields.tm_mon != asked.tm_mon || fields.tm_min != asked.tm_min ||
        fields.tm_sec != asked.tm_sec) {
        return std::nullopt;
    }
    return Date(static_cast<double>(seconds));
}

// `part` must not be empty, or the search would match without end. The search goes on from the
// cut, not from the start, so a match formed across the cut stays: removing "ab" from "aabb"
// leaves "ab".
std::string withoutEvery(std::string text, std::string_view part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
    return text;
}

} // namespace

// Without `stores`, the stores known for the home folder are scanned; a given but empty list means
// none and yields no candidates.
std::vector<ModelCandidate> ExtraCandidateSources::attachmentCandidates(
    const std::optional<std::vector<AttachmentStore>>& stores, Date now) const {
    const RuleEngine& rules = planner_.rules();
    const std::vector<AttachmentStore> scanned =
        stores ? *stores : AttachmentStore::all(rules.home());
    std::vector<ModelCandidate> candidates;
    for (const AttachmentStore& store : scanned) {
        // Each root's groups stand on that root: a group of one folder is never offered under
        // another folder's name, nor lost because the store's first folder is missing.
        for (const std::string& root : store.roots) {
            struct stat status {};
            if (::lstat(root.c_str(), &status) != 0) {
                continue;
            }
            Classification rootClassification = rules.classify(root, S_ISDIR(status.st_mode));
            // Only this root is passed over; the store's other roots are still tried.
            if (rootClassification.risk == RiskLevel::protected_) {
                continue;
            }
            // A message database among the root's files stays where it is, as its rule says.
            AttachmentStores::FileTest keep;
            // The test per file is set only when the rules find something protected inside;
            // otherwise `keep` stays empty. It holds `rules` by reference, which is fine as it is
            // used only within this pass of the loop.
            if (rules.protectedInside(root, false, 0, 0).has_value()) {
                keep = [&rules](const std::string& path) {
                    return rules.classify(path, false).risk != RiskLevel::protected_;
                };
            }
            // The scan gets a copy narrowed to one root, so its groups hold that root's files
            // only. `attachmentCandidate` below still gets the full `store`, whose root list it
            // needs to recognise the first root.
            AttachmentStore ofRoot = store;
            ofRoot.roots = {root};
            for (const AttachmentBucket& bucket :
                 AttachmentStores::scan(ofRoot, now, maxAttachmentFiles, keep)) {
                candidates.push_back(attachmentCandidate(store, root, status, rootClassification,
                                                         bucket, now, rules.home()));
            }
        }
    }
    return candidates;
}

std::vector<ModelCandidate>
ExtraCandidateSources::duplicateCandidates(const std::vector<DuplicateGroup>& groups,
                                           bool snapshotsPresent, Date now) const {
    const RuleEngine& rules = planner_.rules();
    std::vector<ModelCandidate> candidates;
    for (const DuplicateGroup& group : groups) {
        // Starts at 1 because the first file is the copy that is kept. A group of 3 gives at most
        // 2 candidates, and a group of one or none gives nothing, so `front()` below is never
        // called on an empty group.
        for (std::size_t index = 1; index < group.files.size(); ++index) {
            const IndexedItem& file = group.files[index];
            Classification classification = rules.classify(file.path, isContainer(file.kind));
            if (classification.risk == RiskLevel::protected_) {
                continue;
            }
            auto proposal = planner_.build(file, classification, nullptr, {}, {}, snapshotsPresent);
            // The planner can decline a file, which then gets no candidate.
            if (!proposal) {
                continue;
            }
            proposal->title = "Identical copy";
            proposal->classification.title = "Identical copy";

            ItemEvidence evidence = fileEvidence(*proposal, file, now);
            // This assignment replaces whatever hints the evidence came with, so it has to precede
            // the additions below. The count includes the kept file: a group of 3 says "3
            // identical copies exist".
            evidence.hints = {
                "identical copy of " + PathUtil::abbreviate(group.files.front().path, rules.home()),
                std::to_string(group.files.size()) + " identical copies exist; that one is kept"};
            if (file.flags.contains(ItemFlags::mayShareBlocks)) {
                evidence.hints.emplace_back(
                    "may share disk blocks with its copy, so removing it can free less than its "
                    "size");
            }
            // Both lookups may find nothing, in which case no kind is hinted.
            if (const auto extension = NameShapes::lowerCaseExtension(file.name)) {
                if (auto kind = NameShapes::fileKind(*extension)) {
                    evidence.hints.push_back(std::move(*kind));
                }
            }
            evidence.content = ContentProbe::fileKind(file.path);
            candidates.push_back(ModelCandidate{std::move(*proposal), std::move(evidence),
                                                std::string(ownDataGuard)});
        }
    }
    return candidates;
}

std::vector<ModelCandidate>
ExtraCandidateSources::snapshotCandidates(const std::vector<std::string>& names, Date now,
                                          const std::string& root) const {
    std::vector<ModelCandidate> candidates;
    for (const std::string& name : names) {
        // The list starts with what holds for every snapshot; the branches below add one line on
        // its origin and may change `age` and `owner`.
        std::vector<std::string> signals{
            "local btrfs snapshot: holds back space of files changed or deleted since it was "
            "taken; its size is not reported"};
        int age = 0;
        std::string owner = "the system";
        const bool timeMachine = name.starts_with(timeMachinePrefix);
        if (timeMachine) {
            signals.emplace_back("created by the snapshot tool; the system thins these by itself "
                                 "when space runs low");
            // For "com.apple.TimeMachine.2024-03-09-174501.local" the prefix and ".local" are cut
            // away, leaving "2024-03-09-174501" to be parsed. A name without a valid date gets age
            // 0.
            const auto taken =
                snapshotDate(withoutEvery(name.substr(timeMachinePrefix.size()), ".local"));
            age = taken ? wholeDaysSince(*taken, now) : 0;
        } else if (name.starts_with(systemUpdatePrefix)) {
            signals.emplace_back(
                "created by a system update; the system needs it to boot or roll back");
        } else {
            // A btrfs snapshot: dated and named by the tool that made it, which alone removes it.
            const SnapshotOrigin origin = SnapshotOrigin::of(name, root);
            signals.push_back(origin.removal());
            age = origin.taken ? wholeDaysSince(*origin.taken, now) : 0;
            // With no known tool, the owner stays "the system".
            if (!origin.toolName().empty()) {
                owner = origin.toolName();
            }
        }

        CleanupProposal proposal = plainProposal();
        // The id depends on the full name alone, so the same snapshot keeps its id from one call
        // to the next, whatever `root` is.
        proposal.id = "snap-" + CleanupPlanner::digest(name);
        // Composed from the name without looking at the disk, so it is no proof that such a path
        // exists.
        proposal.path = "/.snapshot/" + name;
        // Only the displayed name is shortened; the id and the path keep the full one, so long
        // names with the same beginning stay distinct.
        proposal.displayPath = "local snapshot " + UnicodeText::prefix(name, 60);
        proposal.title = "Local snapshot";
        proposal.kind = ItemKind::other;
        // No file was examined, so the identity stays at its default.
        proposal.identity = FileIdentity{};
        proposal.size = SizeEstimate{0,
                                     0,
                                     0,
                                     ReclaimCertainty::unknown,
                                     {"The system does not report the size of a snapshot."}};
        proposal.fileCount = 0;
        proposal.classification.category = DataCategory::system;
        // High risk and impossible regeneration hold for all three origins, since a deleted
        // snapshot cannot be made again.
        proposal.classification.risk = RiskLevel::high;
        proposal.classification.regeneration = RegenerationCost::impossible;
        proposal.classification.confidence = Confidence::medium;
        proposal.classification.title = "Local snapshot";
        proposal.ownerName = owner;
        // The proposal carries `now` rather than the snapshot's date; its age goes only into the
        // evidence, as `modifiedDays`.
        proposal.lastModified = now;
        proposal.needsAdmin = true;

        ItemEvidence evidence;
        evidence.path = proposal.displayPath;
        evidence.kind = "snapshot";
        evidence.modifiedDays = age;
        evidence.ownerName = owner;
        evidence.hints = std::move(signals);
        // Only names with the Time Machine prefix get the administrator guard; system update and
        // other snapshots are offered for information only. Both structures must be complete by
        // now, as they are moved from here.
        candidates.push_back(
            ModelCandidate{std::move(proposal), std::move(evidence),
                           std::string(timeMachine ? administratorGuard : informationOnlyGuard)});
    }
    return candidates;
}

} // namespace orvane
