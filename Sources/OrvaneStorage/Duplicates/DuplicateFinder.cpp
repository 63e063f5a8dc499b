#include "OrvaneStorage/Duplicates/DuplicateFinder.hpp"

#include "OrvaneCore/Text/LetterCase.hpp"
#include "OrvaneStorage/Content/UnicodeText.hpp"
#include "OrvaneStorage/Duplicates/Internal/ByDesignTest.hpp"
#include "OrvaneStorage/Duplicates/Internal/CandidateReader.hpp"
#include "OrvaneStorage/Duplicates/Internal/ContentDigest.hpp"
#include "OrvaneStorage/Duplicates/Internal/ManagedPlaces.hpp"
#include "OrvaneStorage/FileAccess/FileIdentity.hpp"
#include "OrvaneStorage/Index/FileFilter.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/ProcessorCores.hpp"

#include <algorithm>
#include <memory>
#include <numeric>
#include <tuple>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace orvane::DuplicateFinder {

const std::array<std::string_view, 9> byDesign{
    "/node_modules/",  "/.git/",   "/.venv/",  "/venv/", "/site-packages/",
    "/dist-packages/", "/.build/", "/target/", "/Pods/",
};

namespace {

using duplicates_detail::CandidateReader;

// The whole-file reads of `hash`.
constexpr std::size_t chunkBytes = 1048576;
// The most workers a search reads with. Past about eight, threads opening and closing
// files mostly wait on the process's table of descriptors and on one another, and with
// every processor busy at a lower priority a woken worker lands beside the thread that
// reads the index: on the duplicate bench's mixed tree 15 workers took half as long again
// as 8, quiet and busy, and no tree was faster with more.
constexpr unsigned workersMost = 8;

// A fragment of the lists, or a place this system manages.
bool isByDesign(const std::string& path, const duplicates_detail::ManagedPlaces& managed) {
    static const duplicates_detail::ByDesignTest test(byDesign);
    return test.matches(path) || managed.contains(path);
}

// "report copy.pdf", "report (2).pdf", "report másolat.pdf", "Track 01.mp3".
bool hasCopyName(const std::string& lowercasedPath) {
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where{};
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8(R"(( copy|\(\d+\)| másolat| \d+)\.[a-z0-9]+$)"), 0, where,
            status));
        return U_SUCCESS(status) ? std::move(compiled) : nullptr;
    }();
    if (pattern == nullptr) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(lowercasedPath);
    const std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    return U_SUCCESS(status) && matcher != nullptr && matcher->find(status) && U_SUCCESS(status);
}

// What a path alone says of the copy to keep: its rank and its number of characters.
struct PathRank {
    int rank = 0;
    std::size_t characters = 0;
};

PathRank pathRank(const std::string& path) {
    const std::string lower = lowercased(path);
    int rank = 0;
    if (lower.find("/downloads/") != std::string::npos ||
        lower.find("/desktop/") != std::string::npos) {
        rank += 2;
    }
    if (hasCopyName(lower)) {
        rank += 3;
    }
    if (lower.find("/tmp/") != std::string::npos || lower.find("/temp/") != std::string::npos) {
        rank += 1;
    } else if (lower.find("/backup") != std::string::npos) {
        rank += 1;
    }
    return {rank, UnicodeText::characterCount(path)};
}

// What the search keeps of an index row.
struct Candidate {
    std::int64_t id = 0;
    std::string path;
    std::int64_t logicalSize = 0;
    std::int64_t dev = 0;
    std::uint64_t inode = 0;
    // Neither by design nor left out by the caller.
    bool considered = false;
    // Its number in the reader, once it is handed there. Fewer than the candidate limit.
    std::uint32_t look = noLook;
    static constexpr std::uint32_t noLook = UINT32_MAX;
};

// The candidates read from the index, in the order read, and their positions largest first,
// the order the search takes them in.
struct CandidateRows {
    std::vector<Candidate> rows;
    std::vector<std::uint32_t> largestFirst;
};

// Values in first-met order of their key, with each key's values.
template <typename Key, typename Value = IndexedItem> struct Buckets {
    std::vector<Key> order;
    std::unordered_map<Key, std::vector<Value>> rows;

    void add(const Key& key, Value item) {
        auto [entry, inserted] = rows.try_emplace(key);
        if (inserted) {
            order.push_back(key);
        }
        entry->second.push_back(std::move(item));
    }
};

// The rows a search considers: the files of the largest sizes that several share, as many as
// the limit allows. The sizes are counted first, and only rows of those sizes are kept as they
// are read; of each row only what the search needs is kept, a third of a whole row (the rows
// of the few files found alike are read again at the end). Each considered row of a file
// with one name goes to the reader as it is read, so that the looks begin while the index is
// still being read; a file with several names waits for the plan, which takes one of them or
// none. When there are rows, `isCancelled` is asked once before any is read, the answer the
// first size group takes, and the reader is made unless it says stop: a search cancelled at
// once opens nothing. The search works on positions in the rows.
CandidateRows candidateRows(const StorageIndex& index, std::string_view under, std::int64_t minSize,
                            const PathTest& excluding, const std::function<bool()>& cancelled,
                            std::optional<bool>& firstAnswer,
                            std::optional<CandidateReader>& reader) {
    const duplicates_detail::ManagedPlaces managed =
        duplicates_detail::ManagedPlaces::ofThisSystem();
    std::unordered_map<std::int64_t, std::int64_t> room;
    std::int64_t smallest = minSize;
    std::int64_t left = candidateLimit;
    for (const StorageIndex::SharedSize& shared :
         index.sharedLogicalSizes(FileFilter::plainFilesBelow(under, minSize))) {
        if (left == 0) {
            break;
        }
        const std::int64_t taken = std::min(shared.files, left);
        room.emplace(shared.logicalSize, taken);
        left -= taken;
        smallest = shared.logicalSize;
    }
    CandidateRows found;
    std::vector<Candidate>& rows = found.rows;
    // Room for all of them at once: grown by doubling, the list would hold one and a half
    // times itself while it moves, and the reader holds the paths where they are.
    const auto most = static_cast<std::size_t>(candidateLimit - left);
    rows.reserve(most);
    if (!room.empty()) {
        firstAnswer = cancelled();
        if (!*firstAnswer) {
            reader.emplace(
                most, std::min(workersMost,
                               static_cast<unsigned>(platform::allowedProcessors().value_or(1))));
        }
        const auto keepIfRoom = [&](IndexedItem item) {
            const auto size = room.find(item.logicalSize);
            if (size == room.end() || size->second == 0) {
                return;
            }
            --size->second;
            Candidate& row = rows.emplace_back(
                Candidate{item.id, std::move(item.path), item.logicalSize, item.dev, item.inode});
            row.considered = !isByDesign(row.path, managed) && !(excluding && excluding(row.path));
            if (row.considered && reader && item.linkCount <= 1) {
                row.look = static_cast<std::uint32_t>(reader->add(row.path));
            }
        };
        index.forEachFileMatching(FileFilter::plainFilesBelow(under, smallest), keepIfRoom);
        if (reader) {
            reader->handOutAdded();
        }
    }
    found.largestFirst.resize(rows.size());
    std::iota(found.largestFirst.begin(), found.largestFirst.end(), std::uint32_t{0});
    std::sort(found.largestFirst.begin(), found.largestFirst.end(),
              [&rows](std::uint32_t a, std::uint32_t b) {
                  return std::tie(rows[b].logicalSize, rows[a].id) <
                         std::tie(rows[a].logicalSize, rows[b].id);
              });
    return found;
}

// The positions of the considered rows by size, largest first, sizes in the order met.
Buckets<std::int64_t, std::size_t> bySize(const CandidateRows& found) {
    Buckets<std::int64_t, std::size_t> sizes;
    for (const std::uint32_t row : found.largestFirst) {
        if (found.rows[row].considered) {
            sizes.add(found.rows[row].logicalSize, row);
        }
    }
    return sizes;
}

// One size group: a run of `SearchPlan::candidates` without its hard links, and how many
// names of files already in it were left out.
struct SizeGroup {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::int64_t linked = 0;
};

// The size groups in order and the candidates to look at (positions in the rows), with the
// total the progress counts towards, and the looks of the considered rows that no group takes.
struct SearchPlan {
    std::vector<std::size_t> candidates;
    std::vector<SizeGroup> groups;
    std::int64_t total = 0;
    std::vector<std::size_t> unplannedLooks;
};

// The size groups of several files, each without its hard links: a file's other names are
// the same file, so only the first counts and none is opened.
SearchPlan planSearch(std::vector<Candidate>& rows, Buckets<std::int64_t, std::size_t>& sizes,
                      CandidateReader* reader) {
    SearchPlan plan;
    for (const std::int64_t size : sizes.order) {
        const auto& members = sizes.rows[size];
        if (members.size() < 2) {
            continue;
        }
        plan.total += static_cast<std::int64_t>(members.size());
        SizeGroup group{plan.candidates.size(), plan.candidates.size(), 0};
        std::unordered_set<FileIdentity> identities;
        for (const std::size_t row : members) {
            if (identities.insert(FileIdentity{{rows[row].dev, rows[row].inode}, false}).second) {
                plan.candidates.push_back(row);
            } else {
                ++group.linked;
            }
        }
        if (plan.candidates.size() - group.begin < 2) {
            plan.candidates.resize(group.begin);
        }
        group.end = plan.candidates.size();
        plan.groups.push_back(group);
    }
    if (reader == nullptr) {
        return plan;
    }
    // The one name taken of each file with several, looked at now.
    std::vector<bool> taken(rows.size());
    for (const std::size_t row : plan.candidates) {
        if (rows[row].look == Candidate::noLook) {
            rows[row].look = static_cast<std::uint32_t>(reader->add(rows[row].path));
        }
        taken[rows[row].look] = true;
    }
    reader->handOutAdded();
    for (const Candidate& row : rows) {
        if (row.look != Candidate::noLook && !taken[row.look]) {
            plan.unplannedLooks.push_back(row.look);
        }
    }
    return plan;
}

// Takes every candidate's quick look, the next ones looked at while the search goes on, and
// asks the reader to read whole, side by side, the files whose look another of their size
// shares. Returns the sets asked for, each of candidates (positions in the plan), before
// their digests are there. `isCancelled` is asked before each size group and each file's
// comparison; those asked for count when the answer turns to stop.
std::vector<std::vector<std::size_t>>
compareLookAlikes(const SearchPlan& plan, const std::vector<Candidate>& rows,
                  CandidateReader* reader, const std::function<bool()>& cancelled,
                  const Progress& progress, std::optional<bool> firstAnswer) {
    std::vector<std::vector<std::size_t>> asked;
    if (reader == nullptr) {
        return asked;
    }
    const auto lookOf = [&](std::size_t i) { return rows[plan.candidates[i]].look; };
    std::int64_t done = 0;
    for (const SizeGroup& group : plan.groups) {
        if (firstAnswer ? std::exchange(firstAnswer, std::nullopt).value() : cancelled()) {
            break;
        }
        done += group.linked;
        if (group.end - group.begin < 2) {
            continue;
        }
        Buckets<std::uint64_t, std::size_t> looks;
        for (std::size_t i = group.begin; i < group.end; ++i) {
            const auto& look = reader->awaitLook(lookOf(i));
            ++done;
            if (progress) {
                progress(done, plan.total);
            }
            if (look.readable) {
                looks.add(look.fingerprint, i);
            }
        }
        bool stopped = false;
        for (const std::uint64_t fingerprint : looks.order) {
            const auto& alike = looks.rows[fingerprint];
            if (alike.size() < 2 || stopped) {
                for (const std::size_t i : alike) {
                    reader->release(lookOf(i));
                }
                continue;
            }
            auto& set = asked.emplace_back();
            for (const std::size_t i : alike) {
                if (!stopped && cancelled()) {
                    stopped = true;
                }
                if (stopped) {
                    reader->release(lookOf(i));
                } else {
                    set.push_back(i);
                }
            }
            if (set.size() >= 2) {
                std::vector<std::size_t> compared;
                compared.reserve(set.size());
                for (const std::size_t i : set) {
                    compared.push_back(lookOf(i));
                }
                reader->requestComparison(std::move(compared));
            } else {
                for (const std::size_t i : set) {
                    reader->release(lookOf(i));
                }
                set.clear();
            }
        }
        if (stopped) {
            break;
        }
    }
    // Files whose others of their size were all left out were looked at all the same; their
    // descriptors go.
    for (const std::size_t look : plan.unplannedLooks) {
        reader->awaitLook(look);
        reader->release(look);
    }
    reader->stopLooking();
    return asked;
}

// A set of files found identical: its digest and its candidates.
struct Alike {
    std::string digest;
    std::vector<std::size_t> files;
};

// The sets of identical files among the sets compared, by their whole-content digests.
std::vector<Alike> identicalSets(const std::vector<std::vector<std::size_t>>& compared,
                                 const CandidateReader* reader, const SearchPlan& plan,
                                 const std::vector<Candidate>& rows) {
    std::vector<Alike> alike;
    for (const auto& set : compared) {
        Buckets<std::string, std::size_t> fulls;
        for (const std::size_t i : set) {
            if (const std::string* digest = reader->digest(rows[plan.candidates[i]].look)) {
                fulls.add(*digest, i);
            }
        }
        for (const std::string& digest : fulls.order) {
            std::vector<std::size_t>& files = fulls.rows[digest];
            if (files.size() >= 2) {
                alike.push_back({digest, std::move(files)});
            }
        }
    }
    return alike;
}

// The groups of the identical sets, their files' rows read again in one query and put in
// the order of the copy to keep; the most wasted bytes first. A row gone from the index since
// the search began is no longer a copy to offer.
std::vector<DuplicateGroup> keptFirst(const StorageIndex& index, std::vector<Alike>& alike,
                                      const SearchPlan& plan, const std::vector<Candidate>& rows,
                                      const std::unordered_map<std::size_t, PathRank>& ranks) {
    const auto rowOf = [&](std::size_t i) -> const Candidate& { return rows[plan.candidates[i]]; };
    std::vector<std::int64_t> ids;
    for (const Alike& set : alike) {
        for (const std::size_t i : set.files) {
            ids.push_back(rowOf(i).id);
        }
    }
    std::unordered_map<std::int64_t, IndexedItem> current;
    for (IndexedItem& item : index.itemsWithIDs(ids)) {
        const std::int64_t id = item.id;
        current.emplace(id, std::move(item));
    }
    std::vector<DuplicateGroup> groups;
    for (Alike& set : alike) {
        std::vector<std::pair<std::tuple<int, Date, std::size_t>, IndexedItem>> ranked;
        for (const std::size_t i : set.files) {
            if (const auto row = current.find(rowOf(i).id); row != current.end()) {
                const auto early = ranks.find(i);
                const PathRank byPath = early != ranks.end() && row->second.path == rowOf(i).path
                                            ? early->second
                                            : pathRank(row->second.path);
                ranked.emplace_back(
                    std::tuple{byPath.rank, row->second.modified, byPath.characters},
                    std::move(row->second));
            }
        }
        if (ranked.size() < 2) {
            continue;
        }
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        DuplicateGroup found{rowOf(set.files.front()).logicalSize, std::move(set.digest), {}};
        for (auto& [rank, item] : ranked) {
            found.files.push_back(std::move(item));
        }
        groups.push_back(std::move(found));
    }
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        return a.wastedBytes() > b.wastedBytes();
    });
    return groups;
}

} // namespace

std::optional<std::string> hash(const std::string& path, std::optional<std::int64_t> limit) {
    std::int64_t size = 0;
    const platform::FileDescriptor fd = duplicates_detail::openRegularFile(path, size);
    if (!fd) {
        return std::nullopt;
    }
    duplicates_detail::ContentDigest digest(chunkBytes);
    return limit ? digest.sample(fd.get(), size, *limit) : digest.whole(fd.get());
}

std::tuple<int, Date, std::size_t> keepRank(const IndexedItem& item) {
    const PathRank ranked = pathRank(item.path);
    return {ranked.rank, item.modified, ranked.characters};
}

std::vector<DuplicateGroup> find(const StorageIndex& index, std::string_view under,
                                 std::int64_t minSize, const PathTest& excluding,
                                 const CancelTest& isCancelled, const Progress& progress) {
    const std::function<bool()> cancelled = [&] { return isCancelled && isCancelled(); };
    // Every candidate is looked at quickly, from the moment it is read; those whose look
    // another of their size shares are then read whole, side by side.
    std::optional<CandidateReader> reader;
    std::optional<bool> firstAnswer;
    CandidateRows found =
        candidateRows(index, under, minSize, excluding, cancelled, firstAnswer, reader);
    std::vector<Candidate>& rows = found.rows;
    SearchPlan plan;
    {
        Buckets<std::int64_t, std::size_t> sizes = bySize(found);
        plan = planSearch(rows, sizes, reader ? &*reader : nullptr);
    }
    const std::vector<std::vector<std::size_t>> compared = compareLookAlikes(
        plan, rows, reader ? &*reader : nullptr, cancelled, progress, firstAnswer);
    // While the last sets are read, the paths of those asked for are ranked, which would
    // otherwise be the search's last work, on one processor.
    std::unordered_map<std::size_t, PathRank> ranks;
    for (const auto& set : compared) {
        for (const std::size_t i : set) {
            ranks.emplace(i, pathRank(rows[plan.candidates[i]].path));
        }
    }
    if (reader) {
        reader->awaitDigests();
    }
    std::vector<Alike> alike = identicalSets(compared, reader ? &*reader : nullptr, plan, rows);
    // Its room for pieces and its candidates go before the rows are read again.
    reader.reset();
    return keptFirst(index, alike, plan, rows, ranks);
}

} // namespace orvane::DuplicateFinder
