/*
 * Runs the archive command: the first positional word picks listing or extraction, and any other
 * word starts packing. Each run first opens the audit log and sweeps leftover work, even when it
 * then prints only the usage. Packing takes its targets one after another, records each outcome in
 * the log and prints one JSON document at the end. Extraction is handed on with the same log and
 * work register.
 */
#include "OrvaneCLI/AbandonedWorkText.hpp"
#include "OrvaneCLI/AgentCommands.hpp"
#include "OrvaneCLI/ArchiveExtraction.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCLI/PathArguments.hpp"
#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneCore/JSON/PathText.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneStorage/Archive/ArchiveCreation.hpp"
#include "OrvaneStorage/Archive/ZrkArchive.hpp"
#include "OrvaneStorage/Safety/OpenFiles.hpp"
#include "OrvaneStorage/Safety/SafetyPolicy.hpp"
#include "Platform/PlaceMap.hpp"

namespace orvane::cli {

namespace {

int list(const std::vector<std::string>& words, const std::string& home) {
    if (words.size() != 2) {
        printJSON(JSONValue::object({{"error", "usage: archive list <file.zrk>"}}));
        return 64;
    }
    // Nothing here catches what reading throws, so an unreadable archive ends the command without
    // a listing.
    const auto manifest = ZrkArchive::readManifest(standardized(words[1], home));
    JSONValue::Array entries;
    for (const auto& entry : manifest.entries) {
        entries.push_back(JSONValue::object({{"path", PathText::json(entry.p)},
                                             {"kind", ZrkArchive::rawValue(entry.t)},
                                             {"bytes", entry.s}}));
    }
    printJSON(JSONValue::object({
        {"root", manifest.root},
        {"archived_from", manifest.originalPath},
        {"created", manifest.created.iso8601()},
        {"files", manifest.files},
        {"folders", manifest.folders},
        {"bytes", manifest.bytes},
        {"entries", entries},
    }));
    return 0;
}

int create(const std::vector<std::string>& words, bool confirmed, const std::string& home,
           const AppPaths& paths, AuditLog& audit, const ZrkArchive::ArchiveWorkRegister& work) {
    std::vector<std::string> targets;
    for (const auto& word : words) {
        targets.push_back(standardized(word, home));
    }
    // Up to here the words have only been turned into paths; without the flag nothing is packed
    // and the status is 2, the same as for no words at all.
    if (!confirmed) {
        printJSON(ArchiveUsage::create());
        return 2;
    }
    const SafetyPolicy policy(home, std::nullopt, paths.root.string());
    const auto refusal = policy.refusalMessages();
    // Taken once and shared by all targets, like the refusals above.
    const auto openFiles = OpenFiles::paths();

    JSONValue::Array archived;
    JSONValue::Array problems;
    for (const auto& path : targets) {
        // The try stands inside the loop, so a target that fails becomes one entry in `problems`
        // and the next one still gets its turn.
        try {
            // The new archive goes next to its target, so the parent is the folder to prepare: for
            // /data/a/b that is /data/a. It comes before packing, and a failure here counts as
            // this target's problem.
            printAbandonedWork(work.prepare(PathUtil::parent(path).value_or("/")));
            const auto result = ZrkArchive::create(path, home, refusal, openFiles, KESTRIN_VERSION);
            audit.record({.actor = AuditActor::user,
                          .action = "archive",
                          .target = path,
                          .outcome = AuditOutcome::succeeded,
                          .detail = "cli, " + result.archive + ", " +
                                    std::to_string(result.manifest.bytes) + " → " +
                                    std::to_string(result.archiveBytes) + " bytes"});
            archived.push_back(JSONValue::object({
                {"path", PathText::json(path)},
                {"archive", PathText::json(result.archive)},
                {"bytes", result.manifest.bytes},
                {"archive_bytes", result.archiveBytes},
                {"original_removed", result.removedOriginal},
                {"problems", JSONValue::from(result.problems)},
                {"notes", JSONValue::from(result.notes)},
            }));
        } catch (const std::exception& error) {
            audit.record({.actor = AuditActor::user,
                          .action = "archive",
                          .target = path,
                          .outcome = AuditOutcome::failed,
                          .detail = std::string("cli, ") + error.what()});
            problems.push_back(
                JSONValue::object({{"path", PathText::json(path)}, {"why", error.what()}}));
        }
    }
    // One packed target is enough for status 0: with three targets and two failures the answer is
    // still 0, and only `problems` tells of the two. Status 1 means that none was packed.
    const bool archivedAny = !archived.empty();
    printJSON(JSONValue::object({{"archived", archived}, {"problems", problems}}));
    return archivedAny ? 0 : 1;
}

} // namespace

int agentArchive(const Arguments& rest) {
    const std::string home = platform::PlaceMap::forRunningUser().home();
    const AppPaths paths = AppPaths::defaultPaths();
    paths.ensure();
    AuditLog audit(Database::open(paths.database()));
    // What a killed run left anywhere goes before this one starts.
    const ZrkArchive::ArchiveWorkRegister work(paths.root);
    printAbandonedWork(work.sweep());

    const auto words = positionals(rest);
    if (words.empty()) {
        printJSON(ArchiveUsage::create());
        return 2;
    }
    // Only the exact first word counts: `list` is the subcommand, while `./list` falls through to
    // packing and so names an item of that name.
    if (words.front() == "list") {
        return list(words, home);
    }
    if (words.front() == "extract") {
        return extractArchive(words, rest, home, audit, work);
    }
    return create(words, hasFlag(rest, "--confirm"), home, paths, audit, work);
}

} // namespace orvane::cli
