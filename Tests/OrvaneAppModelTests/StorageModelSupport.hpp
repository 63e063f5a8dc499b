#pragma once
// A model whose storage side opens over the fixture's own data folder and home folder, the
// trees scans walk there, and a pool that holds background work back until a test lets it go
// (so that a test decides which of two pieces of work finishes last).

#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/NativeCleanup/NativeCommandRunner.hpp"
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "OrvaneStorage/Scanner/StorageScanner.hpp"
#include "OrvaneStorage/Service/StorageService.hpp"
#include "OrvaneStorage/Verdicts/ModelVerdictStore.hpp"
#include "OrvaneStorage/Watcher/FileEventWatcher.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/OwnedWork.hpp"
#include "Support/StorageNotifications.hpp"

#include <QObject>
#include <QThreadPool>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <semaphore>
#include <string>
#include <unistd.h>
#include <vector>

namespace orvane::testing {

// Runs nothing until `release`: its one thread first waits at a gate.
class HeldPool {
public:
    HeldPool() {
        pool.setMaxThreadCount(1);
        pool.start([this] { gate_.acquire(); });
    }
    ~HeldPool() {
        release();
        pool.waitForDone();
    }
    bool released() const { return released_; }
    void release() {
        if (!released_) {
            released_ = true;
            gate_.release();
        }
    }

    QThreadPool pool;

private:
    std::binary_semaphore gate_{0};
    bool released_ = false;
};

class StorageModelTest : public ::testing::Test {
protected:
    static constexpr std::size_t mebibyte = 1'048'576;

    std::filesystem::path home() const { return fixture.folder.path() / "home"; }
    std::string inHome(const std::string& relative) const { return (home() / relative).string(); }
    AppModel& model() { return fixture.model(); }
    const StorageServices& storage() { return model().storage(); }
    const IndexModel& index() { return model().index(); }

    // Applies everything the background work of the model has posted, on both pools, and
    // what that work started in turn, until the model has nothing pending.
    void finish() {
        if (held.released()) {
            finishOwnedWork(model(), {QThreadPool::globalInstance(), &held.pool});
        } else { // work held back stays held
            finishOwnedWork(model(), {QThreadPool::globalInstance()}, true);
        }
    }

    // A file of `bytes` real (written) bytes below the home folder.
    void writeFile(const std::string& relative, std::size_t bytes) const {
        const auto path = home() / relative;
        std::filesystem::create_directories(path.parent_path());
        fixture.folder.writeFile(std::filesystem::relative(path, fixture.folder.path()), bytes);
    }
    // A file whose `bytes` are allocated without being written, for sizes too large to write.
    void allocateFile(const std::string& relative, off_t bytes) const {
        const auto path = home() / relative;
        std::filesystem::create_directories(path.parent_path());
        const int descriptor = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(::posix_fallocate(descriptor, 0, bytes), 0);
        ::close(descriptor);
    }

    // Opens the storage side and lets its first refresh land.
    AppModel& openedModel() {
        model().startStorage();
        finish();
        return model();
    }
    // A developer scan: its roots lie below the home folder only ("Projects", ".cache", …).
    void scanDeveloperFolders() {
        model().index().startScan(ScanKind::developer);
        finish();
    }

    // Counts the changes of the storage side from now on.
    int& countStorageChanges() {
        followStorage([this] { ++storageChanges; });
        return storageChanges;
    }
    // Calls `onChange` at every change of the storage side from now on, while the test runs.
    void followStorage(std::function<void()> onChange) {
        storageFollowers.push_back(
            std::make_unique<StorageNotifications>(model(), std::move(onChange)));
    }

    AppModelFixture fixture;
    HeldPool held;
    int storageChanges = 0;
    std::vector<std::unique_ptr<StorageNotifications>> storageFollowers;
};

} // namespace orvane::testing
