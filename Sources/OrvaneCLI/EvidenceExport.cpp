/*
 * Writes a data set of cleanup candidates, one JSON object a line, from a scan of the user's home.
 * The command derives a scratch index path from the output path, scans into that index or reuses
 * an earlier one, gathers and joins the candidates, and writes all lines in one call. Failures
 * below the command travel as exceptions and become status 1 there. The scratch files are deleted
 * before and after a run unless KESTRIN_REUSE_INDEX is set.
 */
#include "OrvaneCLI/CandidateGathering.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCLI/TuningCommands.hpp"
#include "OrvaneCore/Error.hpp"
#include "OrvaneCore/Paths/AtomicFile.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneStorage/Index/ScanGate.hpp"
#include "OrvaneStorage/Scanner/ScanLocations.hpp"
#include "OrvaneStorage/Scanner/StorageScanner.hpp"
#include "Platform/AsciiCase.hpp"
#include "Platform/PlaceMap.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fmt/format.h>
#include <numeric>
#include <string>

namespace orvane::cli {

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t oneMiB = 1'048'576;

// The scratch index, its two companions and the lock file of its scans.
std::vector<fs::path> scratchFiles(const fs::path& index) {
    // SQLite names the companions by adding a suffix to the whole file name, so they are built
    // from the string: x.index.sqlite gives x.index.sqlite-wal and x.index.sqlite-shm.
    return {index, index.string() + "-wal", index.string() + "-shm",
            ScanGate::lockPathFor(index.string())};
}

// Errors are dropped file by file, so an absent companion does not keep the others from being
// removed.
void deleteScratch(const fs::path& index) {
    for (const auto& file : scratchFiles(index)) {
        std::error_code ignored;
        fs::remove(file, ignored);
    }
}

// One line of the evidence file: what the model is shown, the guard's verdict, and the
// rules' view of the same item.
std::string evidenceLine(const ModelCandidate& candidate) {
    const CleanupProposal& proposal = candidate.proposal;
    const Classification& classification = proposal.classification;
    return JSONValue::object(
               {
                   {"evidence", candidate.evidence.json()},
                   {"guard", JSONValue::from(candidate.guardReason)},
                   {"orphan", proposal.isOrphanCandidate},
                   {"rule_view",
                    JSONValue::object({
                        {"auto_selectable", proposal.autoSelectable},
                        {"category", rawValue(classification.category)},
                        {"confidence", rawValue(classification.confidence)},
                        {"regeneration", rawValue(classification.regeneration)},
                        {"risk", platform::asciiLowercased(label(classification.risk))},
                        {"title", classification.title},
                    })},
               })
        .serialized(false);
}

// Scans the home folder into `index`: all of it for "home", the quick roots otherwise.
void scanInto(const std::shared_ptr<StorageIndex>& index, ScanKind kind, const std::string& home) {
    // A steady clock, so that setting the system time during a long scan cannot distort the
    // duration.
    const auto started = std::chrono::steady_clock::now();
    const StorageScanner scanner(index, ScanBackend::bulk);
    // The request is marked custom for either kind; `kind` only picks the roots.
    const ScanSummary summary = scanner.scanSync(ScanRequest{
        .kind = ScanKind::custom,
        .roots = ScanLocations::roots(kind, home),
        .minIndexedFileSize = oneMiB,
    });
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
    printProgress(fmt::format("scanned {} items in {:.1f} s, {} directories unreadable",
                              summary.itemsScanned, seconds.count(), summary.deniedDirectories));
}

// Everything between opening the scratch index and writing the file; answers the "wrote"
// line. The index is closed when it returns, so that it can be deleted.
std::string exportInto(const fs::path& output, const fs::path& scratch, bool reuse, ScanKind kind) {
    const std::string home = platform::PlaceMap::forRunningUser().home();
    auto index = std::make_shared<StorageIndex>(scratch);
    // With a reused index `kind` has no effect: the candidates come from whatever the earlier scan
    // stored.
    if (!reuse) {
        scanInto(index, kind, home);
    }

    // The built-in rules only, so that the data set does not depend on installed packs.
    const CandidateBasis basis =
        CandidateBasis::make(home, index, {}, SystemRoot::fromEnvironment());
    const CandidateGathering gathering(basis);
    CandidateGroups groups = gathering.gather(true, [](const CandidateGroups& done) {
        // Summed over all sets of identical files; the print below shows a negative total as zero.
        std::int64_t surplus = 0;
        for (const auto& group : done.duplicateGroups) {
            surplus += group.wastedBytes();
        }
        printProgress(fmt::format(
            "{} attachment age groups; {} sets of identical files ({} in surplus copies) found "
            "in {:.0f} s",
            done.attachments.size(), done.duplicateGroups.size(),
            Format::bytes(std::max<std::int64_t>(surplus, 0)), done.duplicateSeconds));
    });
    // These counts have to be printed before `groups` is moved into joined() below.
    printProgress(
        fmt::format("{} path items, {} background jobs, {} local snapshots, {} system data items",
                    groups.model.size(), groups.launchJobs.size(), groups.snapshots.size(),
                    groups.systemData.size()));
    const std::vector<ModelCandidate> candidates = gathering.joined(std::move(groups));

    // A newline goes before each line but the first and one more after the loop, so every line
    // ends in exactly one. With no candidates the text is a lone newline.
    std::string text;
    for (const auto& candidate : candidates) {
        if (!text.empty()) {
            text += '\n';
        }
        text += evidenceLine(candidate);
    }
    text += '\n';
    // The lines hold names and samples of the user's files: readable by the user alone.
    if (const std::error_code error = AtomicFile::write(output, text, 0600)) {
        // Caught in exportEvidence, which tidies up the scratch files and answers status 1.
        throw Error("could not write the evidence file " + output.string() + ": " +
                    error.message() + "; nothing was written");
    }
    // Returned rather than printed, so that the caller can delete the scratch index first. The app
    // and orphan counts come from the whole graph, not from the candidates written.
    return fmt::format("wrote {} candidates to {} ({} installed apps, {} orphan candidates)\n",
                       candidates.size(), output.string(), basis.graph()->apps.size(),
                       basis.graph()->orphans.size());
}

} // namespace

// Answers 2 without an output path, 1 when the export fails and 0 once the file is written.
int exportEvidence(const Arguments& rest) {
    if (rest.empty()) {
        printText("usage: kestrin export-evidence <out.jsonl> [quick|home]\n");
        return 2;
    }
    // Made absolute and normalised before the scratch name is derived: a/../out.jsonl run in /tmp
    // gives /tmp/out.jsonl, with /tmp/out.jsonl.index.sqlite beside it.
    const fs::path output = fs::absolute(rest[0]).lexically_normal();
    const fs::path scratch = output.string() + ".index.sqlite";
    // Only the variable's presence counts; an empty value also keeps the index.
    const bool keepScratch = std::getenv("KESTRIN_REUSE_INDEX") != nullptr;
    std::error_code ignored;
    // The error_code form does not throw: a path that cannot be looked at counts as absent, which
    // leads to a new scan.
    const bool reuse = keepScratch && fs::exists(fs::symlink_status(scratch, ignored));
    // Clears leftovers of an earlier run, so that the scan does not add to old contents. This also
    // happens with the variable set when the index itself is absent, since a companion may have
    // stayed behind.
    if (!reuse) {
        deleteScratch(scratch);
    }
    // The condition is the whole `||` expression. No second operand means the full home, and any
    // word other than "home" means the quick roots.
    const ScanKind kind =
        rest.size() < 2 || rest[1] == "home" ? ScanKind::fullHome : ScanKind::quick;
    std::string wrote;
    try {
        // By the time this returns or throws, the locals of exportInto that held the index are
        // gone, so both paths below may delete its files.
        wrote = exportInto(output, scratch, reuse, kind);
    } catch (const std::exception& error) {
        if (!keepScratch) {
            deleteScratch(scratch);
        }
        printProgress(std::string("export-evidence failed: ") + error.what());
        return 1;
    }
    if (!keepScratch) {
        deleteScratch(scratch);
    }
    // Comes last, so the "wrote" line appears only after a successful export.
    printText(wrote);
    return 0;
}

} // namespace orvane::cli
