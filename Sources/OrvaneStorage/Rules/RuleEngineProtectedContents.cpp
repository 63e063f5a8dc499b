/*
 * Searches the disk below a path for items under a protected rule, for git working copies and for
 * credentials, and describes the first find as a title followed by its shortened path in brackets.
 * The rule search lists only folders that a pattern can pass through, while the repository search
 * goes level by level within a depth and a folder budget. An empty result can also mean that the
 * path did not normalise or that a budget ran out.
 */
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Rules/CredentialFileName.hpp"
#include "OrvaneStorage/Rules/CredentialSearch.hpp"
#include "OrvaneStorage/Rules/Internal/MatchText.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <memory>
#include <sys/stat.h>

namespace orvane {
namespace {

std::string child(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// lstat looks at the item itself, so a link to a folder is refused and a walk built on this cannot
// leave the tree or loop through links.
bool isRealFolder(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

std::optional<std::string> RuleEngine::protectedInside(std::string_view path, bool repositories,
                                                       std::int64_t repositoryDepth,
                                                       std::int64_t maxFolders) const {
    const std::optional<std::string> normal = PathUtil::normalize(path);
    if (!normal) {
        return std::nullopt;
    }
    const std::vector<CompiledPattern::Component> components =
        CompiledPattern::componentsOf(*normal);
    const std::size_t k = components.size();
    for (const CompiledRule& compiledRule : compiled_) {
        if (compiledRule.rule.risk != RiskLevel::protected_) {
            continue;
        }
        for (const CompiledPattern& pattern : compiledRule.patterns) {
            // A pattern needs more components than the path to name something below it. For
            // /home/ann/.config (3), a pattern of 5 leaves 2 to look for on disk, and one of 3 is
            // skipped.
            if (pattern.anyDepth() || pattern.componentCount() <= k) {
                continue;
            }
            bool leadsBelow = true;
            for (std::size_t i = 0; i < k && leadsBelow; ++i) {
                leadsBelow = CompiledPattern::glob(pattern.componentAt(i), components[i]);
            }
            if (!leadsBelow) {
                continue;
            }
            std::vector<CompiledPattern::Component> rest;
            for (std::size_t i = k; i < pattern.componentCount(); ++i) {
                rest.push_back(pattern.componentAt(i));
            }
            if (const auto found = firstExisting(*normal, rest)) {
                return titleAt(compiledRule.rule, CompiledPattern::componentsOf(*found),
                               pattern.componentCount()) +
                       " (" + abbreviated(*found) + ")";
            }
        }
    }
    if (repositories) {
        if (const auto repository = repositoryBelow(*normal, repositoryDepth, maxFolders)) {
            return "a git working copy (" + abbreviated(*repository) + ")";
        }
    }
    return std::nullopt;
}

std::optional<std::string> RuleEngine::credentialsInside(std::string_view path,
                                                         std::int64_t maxFolders) const {
    const auto found =
        CredentialSearch(home_).firstInside(path, CredentialSearch::Bounds{.folders = maxFolders});
    if (!found) {
        return std::nullopt;
    }
    return credentialsTitle() + " (" + abbreviated(*found) + ")";
}

std::string RuleEngine::credentialsTitle() const {
    const auto credentials = rule(CredentialFileName::ruleID);
    return credentials ? credentials->title : std::string("Credentials and keys");
}

// Walks depth-first, spends one component per folder level and backtracks: if the first matching
// folder lacks the rest, the next matching name is tried. Names are folded only for the
// comparison; the returned path keeps the listed spelling.
std::optional<std::string>
RuleEngine::firstExisting(const std::string& under,
                          std::span<const CompiledPattern::Component> rest) {
    if (rest.empty()) {
        return under;
    }
    for (const std::string& name : platform::SystemFiles::entries(under)) {
        if (!CompiledPattern::glob(rest.front(),
                                   CompiledPattern::component(MatchText::folded(name)))) {
            continue;
        }
        const std::string candidate = child(under, name);
        if (rest.size() == 1) {
            return candidate;
        }
        // Only the components in between must be real folders; the last one may be an item of any
        // kind, a link included.
        if (isRealFolder(candidate)) {
            if (auto found = firstExisting(candidate, rest.subspan(1))) {
                return found;
            }
        }
    }
    return std::nullopt;
}

// Goes breadth-first, so a shallower working copy is found before a deeper one. The starting
// folder itself is not tested: depth 1 covers its direct children, and 0 or less finds nothing.
std::optional<std::string> RuleEngine::repositoryBelow(const std::string& path, std::int64_t depth,
                                                       std::int64_t maxFolders) {
    std::vector<std::string> level{path};
    std::int64_t examined = 0;
    for (std::int64_t round = 0; round < depth; ++round) {
        std::vector<std::string> next;
        for (const std::string& folder : level) {
            for (const std::string& name : platform::SystemFiles::entries(folder)) {
                if (name == ".git") {
                    continue;
                }
                const std::string candidate = child(folder, name);
                if (!isRealFolder(candidate)) {
                    continue;
                }
                struct stat status {};
                // Any item called .git counts, since linked worktrees and submodules have a file
                // there, not a folder.
                if (::lstat((candidate + "/.git").c_str(), &status) == 0) {
                    return candidate;
                }
                // The count runs across all levels and grows only for folders that are no working
                // copy. With maxFolders 3, the third such folder ends the search.
                if (++examined >= maxFolders) {
                    return std::nullopt;
                }
                next.push_back(candidate);
            }
        }
        level = std::move(next);
    }
    return std::nullopt;
}

} // namespace orvane
