/*
 * Covers the archive window's model from the table of contents to finished files. Two plain tests
 * check how manifest entries become a tree and which entry paths are accepted. The others pack a
 * real folder, open it as an ArchiveDocument and follow its stages: Loading, Ready, possibly
 * Conflicts, then Finished, or Failed for a file that is no archive. Loading and extracting run in
 * the background, so finish() has to be called before the next stage is read.
 */
#include "ArchiveModelSupport.hpp"
#include "OrvaneApp/Model/Jobs/ArchiveDocument.hpp"
#include "OrvaneApp/Model/Jobs/ArchiveEntryPath.hpp"
#include "OrvaneStorage/Archive/ArchiveCreation.hpp"
#include "OrvaneStorage/Archive/ArchiveWork.hpp"

namespace orvane::testing {
namespace {

using Kind = ZrkArchive::Manifest::Kind;

// The root is fixed as "Root", but entries outside it are passed on as they are, as the tree test
// does with "Other".
ZrkArchive::Manifest manifestOf(std::vector<ZrkArchive::Manifest::Entry> entries) {
    ZrkArchive::Manifest manifest;
    manifest.root = "Root";
    manifest.entries = std::move(entries);
    return manifest;
}

std::vector<std::string> names(const std::vector<ArchiveNode>& nodes) {
    std::vector<std::string> found;
    for (const auto& node : nodes) {
        found.push_back(node.name);
    }
    return found;
}

TEST(ArchiveNodeTree, FoldersFirstInTheFileManagersOrderWithSummedSizes) {
    const auto roots = ArchiveNode::tree(manifestOf({
        {"Root", Kind::folder, 0, 100},
        {"Root/file10", Kind::file, 10, 1},
        {"Root/File9", Kind::file, 9, 2},
        {"Root/alpha", Kind::file, 1, 3},
        {"Root/zeta", Kind::folder, 0, 4},
        {"Root/empty", Kind::folder, 0, 5},
        {"Root/link", Kind::link, 7, 6},
        {"Root/zeta/deep", Kind::file, 5, 500},
        {"Root/orphan/lost", Kind::file, 99, 7}, // its folder has no entry
        {"Other", Kind::file, 3, 8},
    }));
    ASSERT_EQ(names(roots), (std::vector<std::string>{"Root", "Other"}));
    const auto& root = roots[0];
    ASSERT_TRUE(root.children.has_value());
    // Folders come first, then the rest without regard to case and with digits read as numbers:
    // alpha, File9, file10. A plain byte comparison would put File9 before alpha.
    EXPECT_EQ(names(*root.children),
              (std::vector<std::string>{"empty", "zeta", "alpha", "File9", "file10", "link"}));
    // The sum is 10 + 9 + 1 + 5 = 25 from four files, one of them a level deeper. The link's 7
    // does not count, nor does the 99 of the file whose folder has no entry.
    EXPECT_EQ(root.size, 25);
    EXPECT_EQ(root.files, 4);
    EXPECT_EQ(root.modified, Date(100)); // its own time, though a child is newer
    const auto& empty = (*root.children)[0];
    // An empty folder has an empty list of children, while files and links have none at all; this
    // is how the two are told apart.
    EXPECT_EQ(empty.children, std::vector<ArchiveNode>{});
    EXPECT_EQ(empty.size, 0);
    const auto& link = (*root.children)[5];
    EXPECT_FALSE(link.children.has_value());
    EXPECT_EQ(link.size, 0);
    EXPECT_EQ(link.files, 0);
    EXPECT_EQ(roots[1].files, 1);
    EXPECT_FALSE(roots[1].children.has_value());
    // Equal trees hash alike; a changed child changes the hash.
    auto changed = roots;
    (*changed[0].children)[1].size += 1;
    EXPECT_EQ(std::hash<ArchiveNode>{}(roots[0]), std::hash<ArchiveNode>{}(ArchiveNode(roots[0])));
    EXPECT_NE(roots, changed);
}

TEST(ArchiveEntryPath, OnlyPlainPathsUnderTheRootPass) {
    struct Case {
        std::string path;
        bool safe;
    };
    // Each refused path differs from a plain one in a single way. The last gives its length of 8
    // explicitly, since otherwise the string would end at the null byte and become the acceptable
    // "Root/a".
    const Case cases[] = {
        {"Root", true},
        {"Root/a/b.txt", true},
        {"/Root/a", false},
        {"Root/../etc", false},
        {"Root/./a", false},
        {"Root//a", false},
        {"Root/a/", false},
        {"", false},
        {"Other/a", false},
        {"..", false},
        {std::string("Root/a\0b", 8), false},
    };
    for (const auto& sample : cases) {
        EXPECT_EQ(ArchiveEntryPath::isSafe(sample.path, "Root"), sample.safe) << sample.path;
    }
    // Beginning with the root's name is not enough: a root called ".." does not make its paths
    // acceptable.
    EXPECT_FALSE(ArchiveEntryPath::isSafe("../x", ".."));
}

class ArchiveDocumentTest : public ArchiveModelTest {
protected:
    // Docs packed into Docs.zrk beside it by the archive library; the folder is gone then.
    std::string packDocs() {
        const auto docs = makeDocs();
        return ZrkArchive::create(docs, home().string(), nullptr, {}, "test").archive;
    }
    // Gives null when the document is in another stage. The pointer leads into the document's own
    // stage, so it must not be used once the stage has changed.
    template <typename Stage> const Stage* stageOf(const ArchiveDocument& document) {
        return std::get_if<Stage>(&document.stage());
    }
};

TEST_F(ArchiveDocumentTest, ExtractsToAConflictAndReplacesItThroughTheQuarantine) {
    const auto archive = packDocs();
    openedModel();
    ArchiveDocument document(archive, &model());
    // The constructor starts the loading and returns at once; the contents are there after
    // finish().
    EXPECT_NE(stageOf<ArchiveStage::Loading>(document), nullptr);
    finish();
    ASSERT_NE(stageOf<ArchiveStage::Ready>(document), nullptr);
    ASSERT_EQ(names(document.roots()), std::vector<std::string>{"Docs"});
    EXPECT_EQ(names(*document.roots()[0].children), (std::vector<std::string>{"inner", "a.txt"}));
    EXPECT_GT(document.archiveBytes(), 0);

    // Something else now stands where the archived file goes.
    writeText(home() / "Docs" / "a.txt", "different");
    // No list of paths means the whole archive.
    document.extract(std::nullopt);
    finish();
    const auto* conflicts = stageOf<ArchiveStage::Conflicts>(document);
    ASSERT_NE(conflicts, nullptr);
    ASSERT_EQ(conflicts->prepared.conflicts.size(), 1u);
    EXPECT_EQ(conflicts->prepared.conflicts[0].path, "Docs/a.txt");
    // While the conflict waits for an answer, no extraction has been logged yet; the started entry
    // is written after the choice.
    EXPECT_TRUE(audit("archive-extract").empty());

    document.finish(conflicts->prepared, ZrkArchive::ConflictPolicy::replace);
    finish();
    const auto* finished = stageOf<ArchiveStage::Finished>(document);
    ASSERT_NE(finished, nullptr);
    EXPECT_EQ(finished->message, "“Docs” is back where the archive was, and the archive was "
                                 "deleted. 1 existing file was replaced with the archived copy.");
    EXPECT_TRUE(finished->archiveGone);
    EXPECT_EQ(finished->reveal, (home() / "Docs").string());
    EXPECT_FALSE(std::filesystem::exists(archive));
    std::ifstream restored(home() / "Docs" / "a.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(restored), {}), std::string(20000, 'a'));
    // The displaced file was moved into the quarantine, not deleted.
    bool displacedKept = false;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(fixture.paths.quarantine())) {
        // The length of "different" is 9 bytes, which picks out the displaced file without knowing
        // its name in the quarantine.
        if (entry.is_regular_file() && entry.file_size() == 9) {
            std::ifstream kept(entry.path());
            displacedKept = std::string(std::istreambuf_iterator<char>(kept), {}) == "different";
        }
    }
    EXPECT_TRUE(displacedKept);
    const auto entries = audit("archive-extract");
    ASSERT_EQ(entries.size(), 2u);
    // Two entries, in this order: one as the work starts and one with its result.
    EXPECT_EQ(entries[0].outcome, AuditOutcome::started);
    EXPECT_EQ(entries[1].outcome, AuditOutcome::succeeded);
    EXPECT_EQ(entries[1].detail, "everything, archive deleted: true");
}

TEST_F(ArchiveDocumentTest, SelectionsExtractPartOfTheArchiveAndKeepIt) {
    const auto archive = packDocs();
    openedModel();
    ArchiveDocument document(archive, &model());
    EXPECT_EQ(document.selectedBytes(), 0); // no manifest yet
    finish();
    document.setSelection({"Docs", "Docs/a.txt"});
    // A selected folder covers what is inside it, so the file below it is dropped from the list.
    EXPECT_EQ(document.selectedPaths(), std::vector<std::string>{"Docs"});
    // 20000 bytes for a.txt, counted once although it was selected twice over, and 3 bytes from
    // the inner folder.
    EXPECT_EQ(document.selectedBytes(), 20003);
    document.setSelection({});
    EXPECT_TRUE(document.selectedPaths().empty());
    EXPECT_EQ(document.selectedBytes(), 0);

    document.setSelection({"Docs/inner/b.txt"});
    // Naming paths makes this a partial extraction, after which the archive must stay even though
    // the work succeeded.
    document.extract(document.selectedPaths());
    finish();
    const auto* finished = stageOf<ArchiveStage::Finished>(document);
    ASSERT_NE(finished, nullptr);
    EXPECT_EQ(finished->message,
              "Extracted “b.txt” into “Docs” next to the archive. The archive stays.");
    EXPECT_FALSE(finished->archiveGone);
    EXPECT_EQ(finished->reveal, (home() / "Docs/inner/b.txt").string());
    EXPECT_TRUE(std::filesystem::exists(archive));
    EXPECT_TRUE(document.selection().empty());
    EXPECT_EQ(audit("archive-extract").back().detail, "1 item, archive deleted: false");
}

// A folder an interrupted archive left hidden beside the archive: the extraction puts it back
// as it begins there, and the notice tells it beside the finished extraction.
TEST_F(ArchiveDocumentTest, AFolderAnInterruptedArchiveLeftHiddenBesideItIsBackAndTold) {
    const auto archive = packDocs();
    const auto photos = home() / "Photos";
    // The folder's real name sits between the leading dot and the suffix, here Photos. It has
    // nothing to do with the archive being opened, and is restored all the same.
    writeText(home() / ".Photos.zrk-aside-0A1B2C3D" / "p.txt", "photo");
    openedModel();
    ArchiveDocument document(archive, &model());
    finish();
    document.extract(std::nullopt);
    finish();
    EXPECT_NE(stageOf<ArchiveStage::Finished>(document), nullptr);
    EXPECT_EQ(document.notice(), ZrkArchive::restoredSentence(photos.string()));
    EXPECT_TRUE(std::filesystem::exists(photos / "p.txt"));
    EXPECT_TRUE(std::filesystem::exists(home() / "Docs" / "a.txt"));
}

TEST_F(ArchiveDocumentTest, CancellingConflictsChangesNothingAndBadArchivesFail) {
    const auto archive = packDocs();
    // Packing took the original folder away, so this file is put in its place to cause the
    // conflict.
    writeText(home() / "Docs" / "a.txt", "different");
    openedModel();
    ArchiveDocument document(archive, &model());
    finish();
    document.setSelection({"Docs/a.txt"});
    document.extract(document.selectedPaths());
    finish();
    const auto* conflicts = stageOf<ArchiveStage::Conflicts>(document);
    ASSERT_NE(conflicts, nullptr);
    document.cancelConflicts(conflicts->prepared);
    finish();
    EXPECT_NE(stageOf<ArchiveStage::Ready>(document), nullptr);
    EXPECT_EQ(document.notice(), "Nothing was changed.");
    // Going back to Ready keeps the selection, whereas a finished extraction clears it.
    EXPECT_EQ(document.selection(), std::set<std::string>{"Docs/a.txt"});
    std::ifstream kept(home() / "Docs" / "a.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "different");

    // A path the caller hands in is checked like the table of contents.
    document.extract(std::vector<std::string>{"Docs/../../etc"});
    EXPECT_EQ(document.notice(), ArchiveDocument::unsafeArchive);
    EXPECT_NE(stageOf<ArchiveStage::Ready>(document), nullptr);

    writeText(home() / "fake.zrk", "not an archive at all");
    ArchiveDocument fake((home() / "fake.zrk").string(), &model());
    finish();
    const auto* failed = stageOf<ArchiveStage::Failed>(fake);
    ASSERT_NE(failed, nullptr);
    EXPECT_FALSE(failed->reason.empty());
}

TEST_F(ArchiveDocumentTest, NothingIsPutInPlaceWhenTheStartedEntryCannotBeWritten) {
    const auto archive = packDocs();
    openedModel();
    ArchiveDocument document(archive, &model());
    finish();
    // Dropped after loading, so the document is Ready and the first thing to fail is the entry
    // that announces the extraction.
    model().db()->executeScript("DROP TABLE audit;");
    document.extract(std::nullopt);
    finish();
    EXPECT_NE(stageOf<ArchiveStage::Ready>(document), nullptr);
    EXPECT_EQ(document.notice(), ArchiveDocument::auditUnwritable);
    EXPECT_TRUE(std::filesystem::exists(archive));
    // That entry comes before any file is put in place, so neither the folder nor a part of it may
    // appear.
    EXPECT_FALSE(std::filesystem::exists(home() / "Docs"));
}

} // namespace
} // namespace orvane::testing
