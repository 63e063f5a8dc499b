/*
 * Checks how the ModelManager judges, installs, lists and removes models on disk, without a
 * network. Installations start from the fixture's "source.bin", which matches the pinned model;
 * other versions are written straight into the models folder as a file with a JSON record beside
 * it. Several tests build a second manager on the same folder, so that its answer comes from the
 * disk and not from memory. States are read either directly or from a subscription, which queues
 * changes until the test fetches them.
 */
#include "ModelTestSupport.hpp"
#include "OrvaneAI/Models/ModelError.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace orvane {
namespace {

using testing::ModelFixture;
using testing::readBytes;
using testing::writeBytes;

// Runs the body and returns the ModelError that it throws; other exceptions pass through. When
// nothing is thrown the test is marked as failed, and the value returned merely lets it run on.
template <typename Body> ModelError modelError(Body body) {
    try {
        body();
    } catch (const ModelError& error) {
        return error;
    }
    ADD_FAILURE() << "expected a ModelError";
    return ModelError::cancelled();
}

TEST(ModelManagerTests, WithoutAPinnedModel) {
    ModelFixture fixture;
    // No pinned model at all: queries answer with nothing, while the actions that need a model
    // throw.
    ModelManager manager(std::nullopt, fixture.models(), fixture.environment());
    EXPECT_EQ(manager.state(), ModelState::noModelPublishedForThisBuild());
    EXPECT_EQ(manager.storageRequirement(), std::nullopt);
    EXPECT_EQ(manager.installedModel(), std::nullopt);
    EXPECT_EQ(modelError([&] { manager.download(); }), ModelError::noPinnedModel());
    EXPECT_EQ(
        modelError([&] { manager.installFromLocalFile(fixture.folder.path() / "source.bin"); }),
        ModelError::noPinnedModel());
}

// Problems are piled up one by one without mending the earlier ones, so each new message shows
// which check comes first: the manifest, then the protocol, then the memory.
TEST(ModelManagerTests, CompatibilityRulesInOrder) {
    ModelFixture fixture;
    auto environment = fixture.environment();
    environment.physicalMemory = 1000;
    PinnedModel model = fixture.pinned;
    // The limit is inclusive: 1000 bytes of memory satisfy a minimum of 1000.
    model.minRAMBytes = 1000;
    EXPECT_EQ(ModelManager::compatibilityProblem(model, environment), std::nullopt);
    // Sizes in the message use decimal units: 2000000000 bytes read as 2.00 GB and 1000 bytes as
    // 1.00 KB.
    model.minRAMBytes = 2'000'000'000;
    EXPECT_EQ(ModelManager::compatibilityProblem(model, environment),
              "This model needs at least 2.00 GB of RAM; this computer has 1.00 KB");
    // The memory is still too small, but the protocol is now reported in its place.
    model.protocolVersion = 2;
    EXPECT_EQ(ModelManager::compatibilityProblem(model, environment),
              "Model 1.0 speaks assistant protocol v2; this app needs v1");
    // A size of 0 makes the manifest itself invalid, which outranks both problems still present.
    model.sizeBytes = 0;
    EXPECT_EQ(ModelManager::compatibilityProblem(model, environment),
              "The bundled model manifest is invalid: Model size is missing");
    // A minimum of 0 asks for no memory, so the model becomes acceptable again.
    model.minRAMBytes = 0;
    model.protocolVersion = 1;
    model.sizeBytes = 5;
    EXPECT_EQ(ModelManager::compatibilityProblem(model, environment), std::nullopt);

    ModelManager manager(model, fixture.models(), environment);
    EXPECT_EQ(manager.state(), ModelState::notInstalled());
    model.protocolVersion = 3;
    // The verdict is formed when the manager is created and shows in its state; a download is then
    // refused with the matching error.
    ModelManager incompatible(model, fixture.models(), environment);
    EXPECT_EQ(incompatible.state().stateCase, ModelState::Case::incompatible);
    EXPECT_EQ(modelError([&] { incompatible.download(); }).errorCase(),
              ModelError::Case::incompatible);
}

TEST(ModelManagerTests, InstalledMeansExactSizeAndRecordedDigest) {
    ModelFixture fixture;
    ModelManager manager(fixture.pinned, fixture.models(), fixture.environment());
    manager.installFromLocalFile(fixture.folder.path() / "source.bin");
    EXPECT_EQ(manager.state(), ModelState::installed("1.0"));
    // A fresh manager has seen no installation, so it must recognize the model from the file and
    // its record.
    EXPECT_EQ(ModelManager(fixture.pinned, fixture.models(), fixture.environment()).state(),
              ModelState::installed("1.0"));

    PinnedModel otherDigest = fixture.pinned;
    // The file has the right size, but its record holds another digest than the one now pinned.
    otherDigest.sha256 = std::string(64, 'b');
    EXPECT_EQ(ModelManager(otherDigest, fixture.models(), fixture.environment()).state(),
              ModelState::notInstalled());

    // One byte too many while the record still fits: the size alone disqualifies the file.
    writeBytes(fixture.installedFile(), fixture.content + "x");
    EXPECT_EQ(ModelManager(fixture.pinned, fixture.models(), fixture.environment()).state(),
              ModelState::notInstalled());
}

TEST(ModelManagerTests, ObserversGetTheCurrentStateFirstThenChanges) {
    ModelFixture fixture;
    ModelManager manager(fixture.pinned, fixture.models(), fixture.environment());
    auto first = manager.stateUpdates();
    manager.installFromLocalFile(fixture.folder.path() / "source.bin");
    // Opened after the installation, so its queue begins with installed and holds none of the
    // earlier states.
    auto second = manager.stateUpdates();
    EXPECT_EQ(first->next(), ModelState::notInstalled());
    EXPECT_EQ(first->next(), ModelState::verifying());
    EXPECT_EQ(first->next(), ModelState::installed("1.0"));
    // An empty queue gives no value, which shows that no further change was sent.
    EXPECT_EQ(first->next(), std::nullopt);
    EXPECT_EQ(second->next(), ModelState::installed("1.0"));
    manager.refresh(); // same state: nothing sent
    EXPECT_EQ(second->next(), std::nullopt);
}

TEST(ModelManagerTests, AlaggingObserverKeepsTheNewest32) {
    ModelFixture fixture;
    // The right size with wrong bytes, so that each attempt gets as far as verifying before it
    // fails.
    writeBytes(fixture.folder.path() / "wrong.bin", std::string(fixture.content.size(), 'z'));
    ModelManager manager(fixture.pinned, fixture.models(), fixture.environment());
    auto updates = manager.stateUpdates();
    // Each round sends three states: verifying, failed, and notInstalled from the refresh. With
    // the initial state that makes 61, more than the queue holds, so the oldest are dropped.
    for (int round = 0; round < 20; ++round) {
        EXPECT_THROW(manager.installFromLocalFile(fixture.folder.path() / "wrong.bin"), ModelError);
        manager.refresh();
    }
    std::vector<ModelState> received;
    while (auto state = updates->next()) {
        received.push_back(*state);
    }
    ASSERT_EQ(received.size(), StateSubscription::capacity);
    // The last change must survive the dropping, or a slow observer would end up with an outdated
    // state.
    EXPECT_EQ(received.back(), ModelState::notInstalled());
}

TEST(ModelManagerTests, DiskSpaceBoundary) {
    ModelFixture fixture;
    // A local installation copies the whole file, so the full size plus the margin must be free.
    // Exactly that is enough, and one byte less is refused.
    const std::int64_t exact = fixture.pinned.sizeBytes + ModelManager::diskSafetyMargin;
    ModelManager enough(fixture.pinned, fixture.models(), fixture.environment(exact));
    EXPECT_NO_THROW(enough.installFromLocalFile(fixture.folder.path() / "source.bin"));

    ModelFixture other;
    ModelManager tight(other.pinned, other.models(), other.environment(exact - 1));
    EXPECT_EQ(modelError([&] { tight.installFromLocalFile(other.folder.path() / "source.bin"); }),
              ModelError::insufficientDiskSpace(exact, exact - 1));
    EXPECT_EQ(tight.state(),
              ModelState::failed(ModelError::insufficientDiskSpace(exact, exact - 1).what()));
    EXPECT_EQ(tight.storageRequirement(), exact);
}

TEST(ModelManagerTests, WrongLocalFileLeavesEverythingAsItWas) {
    ModelFixture fixture;
    const auto wrong = fixture.folder.path() / "wrong.bin";
    // As long as the real model, so only the checksum can tell them apart.
    const std::string wrongBytes(fixture.content.size(), 'z');
    writeBytes(wrong, wrongBytes);
    ModelManager manager(fixture.pinned, fixture.models(), fixture.environment());
    EXPECT_EQ(modelError([&] { manager.installFromLocalFile(wrong); }),
              ModelError::checksumMismatch());
    // The user's own file must be untouched after a refusal; only the manager's copy may be thrown
    // away.
    EXPECT_EQ(readBytes(wrong), wrongBytes);
    EXPECT_EQ(manager.state(), ModelState::failed(ModelError::checksumMismatch().what()));

    // With a valid model in place, a failed attempt must lead back to installed and not to failed,
    // since the old file is still usable.
    manager.installFromLocalFile(fixture.folder.path() / "source.bin");
    EXPECT_EQ(modelError([&] { manager.installFromLocalFile(wrong); }),
              ModelError::checksumMismatch());
    EXPECT_EQ(manager.state(), ModelState::installed("1.0"));
    EXPECT_EQ(readBytes(fixture.installedFile()), fixture.content);
    // Staged copies are temporary, so neither the successful nor the refused installation may
    // leave one behind.
    for (const auto& entry : std::filesystem::directory_iterator(fixture.models())) {
        EXPECT_FALSE(entry.path().string().ends_with(".staged")) << entry.path();
    }

    // A wrong size is reported as such, with the expected and the actual number, and not as a
    // checksum error.
    writeBytes(fixture.folder.path() / "empty.bin", "");
    EXPECT_EQ(
        modelError([&] { manager.installFromLocalFile(fixture.folder.path() / "empty.bin"); }),
        ModelError::sizeMismatch(fixture.pinned.sizeBytes, 0));
    EXPECT_EQ(
        modelError([&] { manager.installFromLocalFile(fixture.folder.path() / "missing.bin"); }),
        ModelError::fileSystem("The selected file cannot be read"));
}

TEST(ModelManagerTests, InstallsFromALinkToTheFile) {
    ModelFixture fixture;
    const auto link = fixture.folder.path() / "link.gguf";
    std::filesystem::create_symlink(fixture.folder.path() / "source.bin", link);
    ModelManager manager(fixture.pinned, fixture.models(), fixture.environment());
    // The target's bytes are installed, and the link stays a link: the manager neither moves nor
    // replaces what the user selected.
    manager.installFromLocalFile(link);
    EXPECT_EQ(readBytes(fixture.installedFile()), fixture.content);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST(ModelManagerTests, ReinstallReplacesTheFileInOneStep) {
    ModelFixture fixture;
    ModelManager manager(fixture.pinned, fixture.models(), fixture.environment());
    const auto first = manager.installFromLocalFile(fixture.folder.path() / "source.bin");
    // Installs over an existing model, which must succeed without a removal first.
    const auto second = manager.installFromLocalFile(fixture.folder.path() / "source.bin");
    EXPECT_EQ(second.fileURL, fixture.installedFile());
    // Not strictly greater, because both installations may fall on the same clock value.
    EXPECT_GE(second.installedAt, first.installedAt);
    EXPECT_EQ(std::filesystem::status(fixture.installedFile()).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(manager.installedModel()->manifest, fixture.pinned);
}

TEST(ModelManagerTests, VerifyInstalledDeletesAChangedModel) {
    ModelFixture fixture;
    ModelManager manager(fixture.pinned, fixture.models(), fixture.environment());
    // Without an installed model there is nothing to verify, and the answer is false, not an
    // error.
    EXPECT_FALSE(manager.verifyInstalled());
    manager.installFromLocalFile(fixture.folder.path() / "source.bin");
    EXPECT_TRUE(manager.verifyInstalled());
    // Same size and an unchanged record, so the cheap check for installed would still pass. Only
    // hashing the file again finds the change.
    writeBytes(fixture.installedFile(), std::string(fixture.content.size(), 'q'));
    EXPECT_FALSE(manager.verifyInstalled());
    EXPECT_FALSE(std::filesystem::exists(fixture.installedFile()));
    // The record must go together with the file, or it would describe a model that no longer
    // exists.
    EXPECT_FALSE(std::filesystem::exists(fixture.installedFile().string() + ".json"));
    EXPECT_EQ(manager.state(), ModelState::failed(ModelError::checksumMismatch().what()));
    // The failure is reported until a refresh looks at the disk again; verifying with no model
    // then leaves notInstalled as it is.
    manager.refresh();
    EXPECT_FALSE(manager.verifyInstalled());
    EXPECT_EQ(manager.state(), ModelState::notInstalled());
}

TEST(ModelManagerTests, HashesWholeBlocksAndKnownDigests) {
    testing::TemporaryFolder folder;
    writeBytes(folder.path() / "abc", "abc");
    EXPECT_EQ(ModelManager::sha256(folder.path() / "abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    writeBytes(folder.path() / "empty", "");
    EXPECT_EQ(ModelManager::sha256(folder.path() / "empty"),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Two full blocks of zeros: the digest of 8 MiB of zero bytes.
    writeBytes(folder.path() / "blocks", std::string(8 * 1024 * 1024, '\0'));
    EXPECT_EQ(ModelManager::sha256(folder.path() / "blocks"),
              "2daeb1f36095b44b318410b3f4e8b5d989dcc7bb023d1426c492dab0a3053e74");
    // Reports a missing file as a system_error and not as a ModelError, so callers of sha256 must
    // handle that type.
    EXPECT_THROW(ModelManager::sha256(folder.path() / "missing"), std::system_error);
}

// Puts a version on disk as an earlier installation would have left it, without going through a
// manager. The date, the protocol and the bytes are the caller's choice, so that order,
// compatibility and freed sizes can be tested.
InstalledModel writeVersion(const ModelFixture& fixture, const std::string& version,
                            Date installedAt, std::int64_t protocol = 1,
                            const std::string& bytes = "v") {
    PinnedModel model = fixture.pinned;
    model.version = version;
    model.protocolVersion = protocol;
    model.sizeBytes = static_cast<std::int64_t>(bytes.size());
    const auto file = fixture.models() / model.fileName();
    writeBytes(file, bytes);
    // The digest is taken from the file just written, so the record is valid until a test changes
    // the file.
    model.sha256 = ModelManager::sha256(file);
    // The record names a path that is not the file's own, while the returned value has the real
    // one. Comparing the two shows that the manager reports where it found the file and not what
    // the record claims.
    const InstalledModel record{model, installedAt, "/elsewhere/file.gguf"};
    writeBytes(file.string() + ".json", record.recordText());
    return InstalledModel{model, installedAt, file};
}

TEST(ModelManagerTests, ListsOnlyValidOtherVersionsLatestFirst) {
    ModelFixture fixture;
    ModelManager manager(fixture.pinned, fixture.models(), fixture.environment());
    manager.installFromLocalFile(fixture.folder.path() / "source.bin");
    const auto older = writeVersion(fixture, "0.8", Date(1000));
    const auto newer = writeVersion(fixture, "0.9", Date(2000), 1, "vv");
    // A model file without a record is not a version.
    writeBytes(fixture.models() / "stray.gguf", "x");
    auto wrongSize = writeVersion(fixture, "0.7", Date(3000));
    // Six bytes where the record says one. Its date of 3000 would put it first, so its absence
    // shows that the size is checked.
    writeBytes(wrongSize.fileURL, "longer");
    // A file under the pinned name whose record names another version is never a version.
    const auto versions = manager.otherInstalledVersions();
    // The pinned version 1.0 is installed too but does not count as another version, which leaves
    // 0.9 and 0.8, newest first.
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0], newer);
    EXPECT_EQ(versions[1], older);
}

TEST(ModelManagerTests, RollbackCandidateNeedsProtocolAndDigest) {
    ModelFixture fixture;
    ModelManager manager(fixture.pinned, fixture.models(), fixture.environment());
    const auto matching = writeVersion(fixture, "0.7", Date(1000));
    const auto damaged = writeVersion(fixture, "0.8", Date(2000));
    // Still one byte long, so only the digest betrays the damage.
    writeBytes(damaged.fileURL, "w");
    // The newest of the three, but it speaks protocol 2 and is passed over. With 0.8 damaged, the
    // oldest is what remains.
    writeVersion(fixture, "0.9", Date(3000), 2);
    EXPECT_EQ(manager.rollbackCandidate(), matching);
    // Looking for a candidate only reads: a damaged version is skipped, not deleted as
    // verifyInstalled would do.
    EXPECT_TRUE(std::filesystem::exists(damaged.fileURL));
}

TEST(ModelManagerTests, RemovesOtherVersionsButTheNewestKept) {
    // Version 0.8 takes 1 byte and the newer 0.9 takes 2. Keeping one frees 1 byte, keeping none
    // frees 3, keeping more than exist frees nothing, and a negative number acts like 0.
    for (const auto& [keep, expectedFreed, left] :
         std::vector<std::tuple<std::int64_t, std::int64_t, std::size_t>>{
             {1, 1, 1}, {0, 3, 0}, {5, 0, 2}, {-1, 3, 0}}) {
        ModelFixture fixture;
        ModelManager manager(fixture.pinned, fixture.models(), fixture.environment());
        writeVersion(fixture, "0.8", Date(1000), 1, "v");
        writeVersion(fixture, "0.9", Date(2000), 1, "vv");
        EXPECT_EQ(manager.removeOtherVersions(keep), expectedFreed) << keep;
        EXPECT_EQ(manager.otherInstalledVersions().size(), left) << keep;
    }
}

TEST(ModelManagerTests, RemoveDeletesModelAndPartialDownloads) {
    ModelFixture fixture;
    ModelManager manager(fixture.pinned, fixture.models(), fixture.environment());
    writeBytes(fixture.models() / ".download" / "a.part", "12345");
    writeBytes(fixture.models() / ".download" / "b.part", "123");
    // The result is the number of bytes freed: 5 and 3 from the two partial files, though no model
    // was installed.
    EXPECT_EQ(manager.remove(), 8);
    EXPECT_FALSE(std::filesystem::exists(fixture.models() / ".download"));
    EXPECT_EQ(manager.state(), ModelState::notInstalled());

    manager.installFromLocalFile(fixture.folder.path() / "source.bin");
    // Only the model's own bytes are counted, not those of its record.
    EXPECT_EQ(manager.remove(), fixture.pinned.sizeBytes);
    EXPECT_EQ(manager.state(), ModelState::notInstalled());
    EXPECT_FALSE(std::filesystem::exists(fixture.installedFile()));
}

TEST(ModelManagerTests, RemovalWaitsForAnInstallationInFlight) {
    // 48 MiB take a while to copy and hash, which leaves time for the removal to come in while the
    // installation is running.
    ModelFixture fixture(48 * 1024 * 1024);
    ModelManager manager(fixture.pinned, fixture.models(), fixture.environment());
    auto updates = manager.stateUpdates();
    std::thread installer(
        [&] { manager.installFromLocalFile(fixture.folder.path() / "source.bin"); });
    // Waits until the installation reaches verifying, or gives up when no state arrives for 10
    // seconds.
    for (auto state = updates->next(std::chrono::seconds(10));
         state && *state != ModelState::verifying();
         state = updates->next(std::chrono::seconds(10))) {
    }
    // Must take effect after the installation and not in the middle of it; otherwise the installer
    // could put its file in place after the removal.
    manager.remove();
    installer.join();
    EXPECT_FALSE(std::filesystem::exists(fixture.installedFile()));
    EXPECT_EQ(manager.state(), ModelState::notInstalled());
    // The folder itself remains but must be empty, without a model, a record or a staged copy.
    for (const auto& entry : std::filesystem::directory_iterator(fixture.models())) {
        ADD_FAILURE() << "left behind: " << entry.path();
    }
}

} // namespace
} // namespace orvane
