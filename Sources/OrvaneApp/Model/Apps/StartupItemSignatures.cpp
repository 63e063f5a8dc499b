/*
 * Builds the function that tells who signed each start-up program, with answers kept in a cache
 * between calls. The function and its copies share one cache for one system root. Each call
 * chooses the cache under a lock, queries it after releasing the lock, and turns every answer into
 * a team and a status word.
 */
#include "OrvaneApp/Model/Apps/StartupItemSignatures.hpp"

#include "OrvaneStorage/Inventory/ProgramSignatureCache.hpp"

#include <memory>
#include <mutex>

namespace orvane {
namespace {

// The cache of the system root last asked about.
struct Caches {
    std::mutex lock;
    std::string root;
    std::shared_ptr<ProgramSignatureCache> cache;
};

} // namespace

StartupItems::SignatureCheck startupItemSignatures(const std::string& home) {
    auto caches = std::make_shared<Caches>();
    return [caches, home](const std::filesystem::path& root,
                          const std::vector<std::string>& programs) {
        const std::string systemRoot = root == "/" ? std::string() : root.string();
        std::shared_ptr<ProgramSignatureCache> cache;
        {
            const std::lock_guard guard(caches->lock);
            // Asking about another root replaces the cache, so only the latest root's answers are
            // kept.
            if (!caches->cache || caches->root != systemRoot) {
                caches->cache = std::make_shared<ProgramSignatureCache>(systemRoot, home);
                caches->root = systemRoot;
            }
            // The copied pointer keeps this cache alive if another call replaces it meanwhile.
            cache = caches->cache;
        }
        std::vector<CodeSignature::Result> results;
        for (SignatureInfo& info : cache->signatures(programs)) {
            results.push_back(CodeSignature::Result{std::move(info.teamID),
                                                    info.status == SignatureStatus::unknown
                                                        ? std::string("unreadable")
                                                        : std::string(rawValue(info.status))});
        }
        return results;
    };
}

} // namespace orvane
