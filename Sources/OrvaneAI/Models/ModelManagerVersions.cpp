/*
 * Lists, picks and deletes model files in the model directory. otherInstalledVersions() gives the
 * versions beside the pinned one, newest first, and the rollback and clean-up methods rely on that
 * order. Of these methods only remove() deletes the pinned model, after cancelling the download
 * and waiting for installations to end.
 */
#include "OrvaneAI/Models/Internal/ModelFiles.hpp"
#include "OrvaneAI/Models/ModelManager.hpp"

#include <algorithm>

namespace orvane {

std::vector<InstalledModel> ModelManager::otherInstalledVersions() const {
    std::vector<InstalledModel> versions;
    std::error_code error;
    std::filesystem::directory_iterator entries(directory_, error);
    if (error) {
        return versions;
    }
    const std::string pinnedName = manifest_ ? manifest_->fileName() : std::string();
    for (const auto& entry : entries) {
        const auto& path = entry.path();
        if (path.extension() != ".gguf" || (manifest_ && path.filename() == pinnedName)) {
            continue;
        }
        auto record = modelfiles::readRecord(modelfiles::recordFile(path));
        // Only the size is compared, since hashing each model would be slow; rollbackCandidate()
        // does the full check.
        if (!record || modelfiles::sizeOrZero(path) != record->manifest.sizeBytes) {
            continue;
        }
        record->fileURL = path;
        versions.push_back(std::move(*record));
    }
    std::stable_sort(versions.begin(), versions.end(), [](const auto& lhs, const auto& rhs) {
        return lhs.installedAt > rhs.installedAt;
    });
    return versions;
}

std::optional<InstalledModel> ModelManager::rollbackCandidate() const {
    for (const auto& version : otherInstalledVersions()) {
        // The cheap test goes first, because sha256 reads the whole file.
        if (version.manifest.protocolVersion != environment_.supportedProtocolVersion) {
            continue;
        }
        try {
            if (sha256(version.fileURL) == version.manifest.sha256) {
                return version;
            }
        } catch (const std::exception&) {
            // Unreadable: try the next one.
        }
    }
    return std::nullopt;
}

std::int64_t ModelManager::removeOtherVersions(std::int64_t keep) {
    auto versions = otherInstalledVersions();
    // With three versions, a keep of 1 deletes the second and third, 10 deletes nothing, and a
    // negative value counts as 0 and deletes all three.
    const auto kept = static_cast<std::size_t>(
        std::clamp<std::int64_t>(keep, 0, static_cast<std::int64_t>(versions.size())));
    std::int64_t freed = 0;
    for (std::size_t index = kept; index < versions.size(); ++index) {
        const auto& file = versions[index].fileURL;
        freed = modelfiles::cappedSum(freed, modelfiles::sizeOrZero(file));
        modelfiles::removeQuietly(file);
        modelfiles::removeQuietly(modelfiles::recordFile(file));
    }
    return freed;
}

std::int64_t ModelManager::remove() {
    cancelDownload();
    {
        // A cancelled transfer ends and an installation in flight finishes first, so neither
        // writes or renames a file after the removal.
        std::unique_lock lock(lock_);
        // Must not be reached from the thread that runs download(): that thread has to reset
        // activeDownload_ itself, so the wait would not end.
        installEnded_.wait(lock, [this] { return installing_ == 0 && !activeDownload_; });
    }
    std::int64_t freed = 0;
    if (manifest_) {
        const auto file = directory_ / manifest_->fileName();
        freed = modelfiles::sizeOrZero(file);
        modelfiles::removeQuietly(file);
        modelfiles::removeQuietly(modelfiles::recordFile(file));
    }
    const auto partials = directory_ / ".download";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(partials, error)) {
        freed = modelfiles::cappedSum(freed, modelfiles::sizeOrZero(entry.path()));
    }
    std::filesystem::remove_all(partials, error);
    // On failure download() calls finish() before it sets its last state, so this line may run in
    // between; a busy state is left for that thread to replace.
    if (!state().isBusy()) {
        set(stateFromDisk());
    }
    return freed;
}

} // namespace orvane
