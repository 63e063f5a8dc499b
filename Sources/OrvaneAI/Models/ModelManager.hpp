#pragma once

#include "OrvaneAI/Models/InstalledModel.hpp"
#include "OrvaneAI/Models/ModelState.hpp"
#include "OrvaneAI/Models/PinnedModel.hpp"
#include "OrvaneAI/Models/StateSubscription.hpp"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace orvane {

// The single owner of the models folder and of the pinned model's life on this machine: it
// decides whether the model can run here, publishes its state, downloads, verifies and
// installs it, and lists and removes installed versions.
//
// Operations may be called from several threads; the state, the observers and the markers of
// a running download or installation are guarded by one lock that is never held across a
// transfer or a hash. A download or an installation runs on the caller's thread.
//
// Contract: no operation may still run on another thread when the manager is destroyed.
//
// Invariants: at most one download runs, and none while an installation verifies; a removal
// waits for a running installation; an installed model file only ever appears by one rename
// of a verified staged file over its name.
class ModelManager {
public:
    struct Environment {
        std::uint64_t physicalMemory = 0;
        std::int64_t supportedProtocolVersion = 0;
        // Free bytes where models are stored.
        std::function<std::int64_t(const std::filesystem::path&)> availableDiskSpace =
            volumeAvailable;
        // Admits plain-HTTP URLs on localhost and 127.0.0.1 and same-host redirects on them.
        bool allowInsecureLocalhost = false;
        // Certificate authorities for HTTPS instead of the system's (tests).
        std::optional<std::filesystem::path> certificateAuthorityFile;
    };

    // Free space that must remain after a model has been stored.
    static constexpr std::int64_t diskSafetyMargin = 500'000'000;

    ModelManager(std::optional<PinnedModel> manifest, std::filesystem::path directory,
                 Environment environment);
    ~ModelManager();
    ModelManager(const ModelManager&) = delete;
    ModelManager& operator=(const ModelManager&) = delete;

    const std::optional<PinnedModel>& manifest() const { return manifest_; }
    const std::filesystem::path& directory() const { return directory_; }

    ModelState state() const;
    // A queue that first holds the current state, then every change.
    std::shared_ptr<StateSubscription> stateUpdates();
    // Recomputes the state from the folder, unless a download or an installation runs.
    void refresh();
    std::optional<InstalledModel> installedModel() const;
    // The model's size plus the margin; none without a pinned model.
    std::optional<std::int64_t> storageRequirement() const;

    // A valid installation of `model` in `directory`: a file of the exact size and a record
    // with the same digest. The record carries the place where the file was found.
    static std::optional<InstalledModel> installedRecord(const PinnedModel& model,
                                                         const std::filesystem::path& directory);
    // Why `model` cannot be used with `environment`; none when it can.
    static std::optional<std::string> compatibilityProblem(const PinnedModel& model,
                                                           const Environment& environment);
    // Free bytes of the volume holding `path` for an unprivileged user; 0 when unknown.
    static std::int64_t volumeAvailable(const std::filesystem::path& path);

    // Contract: fetches the pinned model (resuming a partial file) and installs it. Throws
    // ModelError only; ends in `installed`, `failed` with the error's text, or `notInstalled`
    // after a cancellation (a stop request, cancelDownload or remove), the partial file kept.
    InstalledModel download(std::stop_token stop = {});
    // Stops a running download; nothing otherwise.
    void cancelDownload();
    // Deletes the partial downloads unless a download runs.
    void discardPartialDownload();

    // Contract: copies a file the user picked into place after checking its size and digest;
    // the user's file is never changed. Throws ModelError (or the platform's error when the
    // models folder cannot be made).
    InstalledModel installFromLocalFile(const std::filesystem::path& file);
    // Hashes the installed model again; deletes it and its record when it no longer matches.
    bool verifyInstalled();
    // 64 lower-case hexadecimal digits, read in 4 MiB blocks. Throws std::system_error.
    static std::string sha256(const std::filesystem::path& file);

    // Valid installations other than the pinned model's file, latest first.
    std::vector<InstalledModel> otherInstalledVersions() const;
    // The latest other version of this build's protocol whose file still matches its digest.
    std::optional<InstalledModel> rollbackCandidate() const;
    // Deletes the other versions but the `keep` latest; returns the bytes freed.
    std::int64_t removeOtherVersions(std::int64_t keep);
    // Stops a download, waits for a running installation, deletes the pinned model, its record
    // and every partial download; returns the bytes freed.
    std::int64_t remove();

private:
    struct DownloadControl;

    PinnedModel requireInstallable() const;
    std::filesystem::path partFile(const PinnedModel& model) const;
    void checkDiskSpace(std::int64_t needed) const;
    void set(const ModelState& state);
    ModelState stateFromDisk() const;
    // Contract: runs with `installing_` raised by the caller; leaves the state `verifying`
    // when it throws ModelError.
    InstalledModel verifyAndInstall(const std::filesystem::path& file, const PinnedModel& model,
                                    bool moveFile);
    void endInstall();
    void relayProgress(std::int64_t received);

    const std::optional<PinnedModel> manifest_;
    const std::filesystem::path directory_;
    const Environment environment_;

    mutable std::mutex lock_;
    std::condition_variable installEnded_;
    ModelState state_;
    std::vector<std::weak_ptr<StateSubscription>> observers_;
    std::shared_ptr<DownloadControl> activeDownload_;
    // Downloads between the transfer and the end of their installation.
    bool downloadInstalling_ = false;
    // Installations verifying or placing a file.
    int installing_ = 0;
};

} // namespace orvane
