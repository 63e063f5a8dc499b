/*
 * Unpacks an archive, or chosen paths of it, into the folder the archive lies in. The chosen paths
 * are checked against the manifest, a run without --confirm stops at the plan, and only then is
 * the extraction prepared, its conflicts examined and the result put in place. A prepared
 * extraction has to be finished or discarded, so the early exits after that step discard it first.
 * The quarantine is opened only when existing files are to be replaced.
 */
#include "OrvaneCLI/ArchiveExtraction.hpp"

#include "OrvaneCLI/AbandonedWorkText.hpp"
#include "OrvaneCLI/AgentContext.hpp"
#include "OrvaneCLI/Arguments.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCLI/PathArguments.hpp"
#include "OrvaneCore/JSON/PathText.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneStorage/Archive/ArchiveExtraction.hpp"
#include "OrvaneStorage/Archive/ArchivePlacing.hpp"
#include "OrvaneStorage/Archive/QuarantineDisplacer.hpp"
#include "OrvaneStorage/Archive/ZrkArchive.hpp"

#include <algorithm>

namespace orvane::cli {

// Answers both a call without targets and one without --confirm, so the text names the flag and
// what confirming will do to the original.
JSONValue ArchiveUsage::create() {
    return JSONValue::object(
        {{"error", "usage: archive <path>… --confirm"},
         {"note", "each item is packed into <name>.zrk next to it, checked file by file, then "
                  "the original is removed"}});
}

int extractArchive(const std::vector<std::string>& words, const std::vector<std::string>& arguments,
                   const std::string& home, AuditLog& audit,
                   const ZrkArchive::ArchiveWorkRegister& work) {
    if (words.size() < 2) {
        printJSON(JSONValue::object(
            {{"error",
              "usage: archive extract <file.zrk> [<path inside>…] [--replace] --confirm"}}));
        return 64;
    }
    const std::string archive = standardized(words[1], home);
    const auto manifest = ZrkArchive::readManifest(archive);
    // The size check above keeps `begin() + 2` in range. The words extract, a.zrk, docs/x leave
    // docs/x; with just two words the list is empty, which from here on means the whole archive.
    const std::vector<std::string> chosen(words.begin() + 2, words.end());
    // Checked before anything is unpacked, so one misspelt path stops the whole run. The
    // comparison is exact: `docs/` does not match an entry `docs`.
    for (const auto& path : chosen) {
        const bool held = std::any_of(manifest.entries.begin(), manifest.entries.end(),
                                      [&](const auto& entry) { return entry.p == path; });
        if (!held) {
            printJSON(JSONValue::object({{"error", "not in the archive: " + path},
                                         {"hint", "paths as `archive list` prints them"}}));
            return 2;
        }
    }
    const std::string into = PathUtil::parent(archive).value_or("/");
    // Only the manifest has been read so far, so the plan cannot tell of conflicts; those come to
    // light in the preparation below.
    if (!hasFlag(arguments, "--confirm")) {
        printJSON(JSONValue::object({
            {"would_extract", chosen.empty()
                                  ? JSONValue("everything (the archive is deleted afterwards)")
                                  : JSONValue::from(chosen)},
            {"into", PathText::json(into)},
            {"hint", "add --confirm"},
        }));
        return 0;
    }

    printAbandonedWork(work.prepare(into));
    const auto prepared = ZrkArchive::prepareExtraction(
        archive, chosen.empty() ? ZrkArchive::Selection() : ZrkArchive::Selection(chosen));
    const bool replace = hasFlag(arguments, "--replace");
    // --keep is looked at only here. With both flags given --replace wins, since the policy passed
    // to `finish` depends on `replace` alone.
    if (!prepared.conflicts.empty() && !replace && !hasFlag(arguments, "--keep")) {
        ZrkArchive::discard(prepared);
        JSONValue::Array conflicts;
        for (const auto& conflict : prepared.conflicts) {
            conflicts.emplace_back(conflict.path + ": " + conflict.reason);
        }
        printJSON(JSONValue::object({
            {"error", "files that differ are already there"},
            {"conflicts", conflicts},
            {"hint", "run again with --replace (archived copies win) or --keep (the files there "
                     "stay)"},
        }));
        return 2;
    }

    // What the archive's copies replace goes to the quarantine, so that it can be put back.
    std::optional<AgentContext> context;
    // Declared outside the block because `finish` uses it later; `context` is too, as the
    // displacer is made from its executor, which has to live until then.
    ZrkArchive::Displace displace;
    // Building the context opens the index and loads the rules, which a run that replaces nothing
    // does not need.
    if (replace && !prepared.conflicts.empty()) {
        try {
            context = AgentContext::make();
            context->settleQuarantine();
            displace = ZrkArchive::quarantineDisplacer(*context->executor);
        } catch (...) {
            // Without this a failure to open the quarantine would leave the prepared copies
            // behind. The rethrow passes the error on unchanged.
            ZrkArchive::discard(prepared);
            throw;
        }
    }
    // A run with neither flag also passes `keepExisting`, but gets here only if there were no
    // conflicts.
    const auto result = ZrkArchive::finish(prepared,
                                           replace ? ZrkArchive::ConflictPolicy::replace
                                                   : ZrkArchive::ConflictPolicy::keepExisting,
                                           displace);
    // Stricter than the exit status: three items placed and one problem are logged as failed, yet
    // the command answers 0.
    audit.record(
        {.actor = AuditActor::user,
         .action = "archive-extract",
         .target = archive,
         .outcome = result.problems.empty() ? AuditOutcome::succeeded : AuditOutcome::failed,
         .detail = "cli, " +
                   (chosen.empty() ? std::string("everything")
                                   : Format::counted(chosen.size(), "item", "items")) +
                   ", archive deleted: " + (result.archiveDeleted ? "true" : "false")});
    printJSON(JSONValue::object({
        {"placed", PathText::json(result.placed)},
        {"archive_deleted", result.archiveDeleted},
        {"conflicts", static_cast<std::int64_t>(prepared.conflicts.size())},
        {"problems", JSONValue::from(result.problems)},
    }));
    // Problems beside items placed are a partial success; with none placed, the run failed.
    return result.placed.empty() && !result.problems.empty() ? 1 : 0;
}

} // namespace orvane::cli
