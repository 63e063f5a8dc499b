/*
 * Decides whether the pinned model can run on this machine and whether it is installed, and
 * publishes the answer as a state. The answer comes from the manifest, the environment and the
 * models folder, which do not change as members after construction. The current state and the list
 * of observers share one lock, so subscribers see changes in the order they were made. The checks
 * before an installation reuse the same compatibility rules but throw a ModelError instead of
 * returning a state.
 */
#include "OrvaneAI/Models/ModelManager.hpp"

#include "OrvaneAI/Models/Internal/ModelFiles.hpp"
#include "OrvaneAI/Models/ModelError.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <sys/statvfs.h>
#include <utility>

namespace orvane {

ModelManager::ModelManager(std::optional<PinnedModel> manifest, std::filesystem::path directory,
                           Environment environment)
    : manifest_(std::move(manifest)), directory_(std::move(directory)),
      environment_(std::move(environment)) {
    // Needs no lock, since no other thread can reach the object yet.
    state_ = stateFromDisk();
}

ModelManager::~ModelManager() = default;

ModelState ModelManager::state() const {
    const std::lock_guard guard(lock_);
    return state_;
}

std::shared_ptr<StateSubscription> ModelManager::stateUpdates() {
    auto subscription = std::make_shared<StateSubscription>();
    // The first push and the registration happen under one lock; otherwise a change between them
    // would be lost to this subscriber.
    const std::lock_guard guard(lock_);
    subscription->push(state_);
    // Stored as a weak pointer, so the subscription lives just as long as the caller keeps it.
    observers_.push_back(subscription);
    return subscription;
}

// Takes the lock itself, and the mutex is not recursive, so a caller that already holds it must
// let go first.
void ModelManager::set(const ModelState& state) {
    const std::lock_guard guard(lock_);
    // An unchanged state is not pushed, so observers get no repeats.
    if (state == state_) {
        return;
    }
    state_ = state;
    // Dropped subscriptions leave here.
    std::erase_if(observers_, [&](const std::weak_ptr<StateSubscription>& observer) {
        // The strong reference keeps the subscription alive during the push, even if its owner
        // drops it at that moment.
        auto subscription = observer.lock();
        if (subscription) {
            subscription->push(state);
        }
        return !subscription;
    });
}

// The order of the checks matters: a model that is on disk but needs more memory than this machine
// has is reported as incompatible, not as installed.
ModelState ModelManager::stateFromDisk() const {
    if (!manifest_) {
        return ModelState::noModelPublishedForThisBuild();
    }
    if (auto problem = compatibilityProblem(*manifest_, environment_)) {
        return ModelState::incompatible(std::move(*problem));
    }
    if (installedRecord(*manifest_, directory_)) {
        return ModelState::installed(manifest_->version);
    }
    return ModelState::notInstalled();
}

void ModelManager::refresh() {
    // Spares the disk work while a download or an installation sets the state.
    if (state().isBusy()) {
        return;
    }
    const ModelState fromDisk = stateFromDisk();
    {
        // A download or an installation may have begun meanwhile; its state wins.
        const std::lock_guard guard(lock_);
        if (state_.isBusy()) {
            return;
        }
    }
    set(fromDisk);
}

std::optional<InstalledModel> ModelManager::installedModel() const {
    return manifest_ ? installedRecord(*manifest_, directory_) : std::nullopt;
}

std::optional<std::int64_t> ModelManager::storageRequirement() const {
    if (!manifest_) {
        return std::nullopt;
    }
    return modelfiles::cappedSum(manifest_->sizeBytes, diskSafetyMargin);
}

std::optional<InstalledModel>
ModelManager::installedRecord(const PinnedModel& model, const std::filesystem::path& directory) {
    const auto file = directory / model.fileName();
    // A missing file gives an empty optional, which never equals a size, so it fails here too.
    if (modelfiles::sizeOf(file) != std::optional<std::int64_t>(model.sizeBytes)) {
        return std::nullopt;
    }
    // The digest compared is the one in the record; the file's contents are not hashed, which
    // keeps this check quick even for large models.
    auto record = modelfiles::readRecord(modelfiles::recordFile(file));
    if (!record || record->manifest.sha256 != model.sha256) {
        return std::nullopt;
    }
    // The stored place may be out of date if the folder was moved, so the place just checked
    // replaces it.
    record->fileURL = file;
    return record;
}

std::optional<std::string> ModelManager::compatibilityProblem(const PinnedModel& model,
                                                              const Environment& environment) {
    if (const auto message = model.validationError(environment.allowInsecureLocalhost)) {
        return "The bundled model manifest is invalid: " + *message;
    }
    // Versions must match exactly; a newer protocol is refused just as an older one is.
    if (model.protocolVersion != environment.supportedProtocolVersion) {
        return "Model " + model.version + " speaks assistant protocol v" +
               std::to_string(model.protocolVersion) + "; this app needs v" +
               std::to_string(environment.supportedProtocolVersion);
    }
    // A minimum of 0 means the manifest sets no memory requirement.
    if (model.minRAMBytes != 0 && environment.physicalMemory < model.minRAMBytes) {
        return "This model needs at least " +
               Format::bytes(static_cast<double>(model.minRAMBytes)) +
               " of RAM; this computer has " +
               Format::bytes(static_cast<double>(environment.physicalMemory));
    }
    return std::nullopt;
}

std::int64_t ModelManager::volumeAvailable(const std::filesystem::path& path) {
    struct statvfs volume {};
    if (::statvfs(path.c_str(), &volume) != 0) {
        return 0;
    }
    std::uint64_t bytes = 0;
    // Blocks times block size, for example 1,000,000 * 4096 = 4,096,000,000 bytes. A product that
    // overflows or exceeds the signed range is reported as the largest signed value instead of
    // wrapping to a small or negative one.
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(volume.f_bavail),
                               static_cast<std::uint64_t>(volume.f_frsize), &bytes) ||
        bytes > static_cast<std::uint64_t>(INT64_MAX)) {
        return INT64_MAX;
    }
    return static_cast<std::int64_t>(bytes);
}

PinnedModel ModelManager::requireInstallable() const {
    if (!manifest_) {
        throw ModelError::noPinnedModel();
    }
    // Checked before compatibilityProblem, which tests validity as well but would make a broken
    // manifest look like an incompatible model.
    if (const auto message = manifest_->validationError(environment_.allowInsecureLocalhost)) {
        throw ModelError::invalidManifest(*message);
    }
    if (const auto problem = compatibilityProblem(*manifest_, environment_)) {
        throw ModelError::incompatible(*problem);
    }
    return *manifest_;
}

// Part of the digest is in the name, so a partial file is not taken up for a model with the same
// file name but other contents. A digest starting "0123456789abcdef" adds ".0123456789ab.part".
std::filesystem::path ModelManager::partFile(const PinnedModel& model) const {
    return directory_ / ".download" /
           (model.fileName() + "." + model.sha256.substr(0, 12) + ".part");
}

void ModelManager::checkDiskSpace(std::int64_t needed) const {
    // The folder must exist before it is measured: volumeAvailable gives 0 for a missing path,
    // which would read as a full disk.
    std::filesystem::create_directories(directory_);
    const std::int64_t available = environment_.availableDiskSpace(directory_);
    const std::int64_t required = modelfiles::cappedSum(needed, diskSafetyMargin);
    // For 2,000,000,000 bytes needed, 2,500,000,000 are required; exactly that much free space is
    // enough.
    if (available < required) {
        throw ModelError::insufficientDiskSpace(required, available);
    }
}

} // namespace orvane
