/*
 * Checks the small value types around a downloadable model: the pinned description, the record of
 * an installed one, the error texts and the download progress. The description tests either parse
 * JSON text directly or take one valid value, change a field or two and compare the outcome. The
 * record test nests that same value inside a longer JSON text and reads it back, so it relies on
 * the description's own JSON form as well. Expected messages and texts are compared exactly, so a
 * changed word, space or key order fails here.
 */
#include "OrvaneAI/Models/InstalledModel.hpp"
#include "OrvaneAI/Models/ModelError.hpp"
#include "OrvaneAI/Models/ModelState.hpp"
#include "OrvaneAI/Models/PinnedModel.hpp"
#include "OrvaneAI/Resources/AIResources.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// 64 lowercase hex digits, the length of a SHA-256 digest in hex. The same constant serves as a
// field value, as the expected result of reading an upper-case digest, and as part of the expected
// record text.
const std::string digest(64, 'a');

// The baseline that passes validation. The values are positional, so they must follow the member
// order of PinnedModel: two neighbouring strings swapped here would still compile.
PinnedModel model() {
    return PinnedModel{"Tiny Model", "1.0", "https://models.example.com/tiny.gguf",
                       digest,       1234,  "Apache-2.0",
                       "base",       1,     0};
}

TEST(PinnedModelTests, ReadsTheResourceShape) {
    // The input has an upper-case digest, no min_ram_bytes and one unknown member. Reading must
    // lower the digest's case, take 0 for the missing memory figure and ignore the extra member.
    const auto read = PinnedModel::fromResource(
        R"({"name":"n","version":"v","url":"https://h.example/m.gguf","sha256":")" +
        std::string(64, 'A') +
        R"(","size_bytes":10,"license":"l","base_model":"b","protocol_version":1,"extra":true})");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->sha256, digest);
    EXPECT_EQ(read->minRAMBytes, 0u);
    const JSONValue written = JSONValue::from(*read);
    // Writing puts the defaulted member in explicitly, although the text that was read did not
    // have it.
    EXPECT_EQ(written["min_ram_bytes"]->numberValue(), 0);
    EXPECT_EQ(PinnedModel::fromResource(R"({"name":"n","version":"v"})"), std::nullopt);
    EXPECT_EQ(PinnedModel::fromResource("not json"), std::nullopt);
    // Starts from a complete description and drops one member from a copy, so the refusal can only
    // come from the missing license.
    auto withoutLicense = JSONValue::from(model());
    auto members = *withoutLicense.objectValue();
    members.erase("license");
    EXPECT_EQ(PinnedModel::fromResource(JSONValue(members).serialized()), std::nullopt);
}

TEST(PinnedModelTests, TheBuildsOwnDescriptionIsValidWhenThereIsOne) {
    const auto resource = AIResources::pinnedModel();
    const auto bundled = PinnedModel::bundled();
    // A build may or may not carry a description, so only agreement is required. A resource that
    // is present but cannot be read would give true against false and fail here.
    EXPECT_EQ(bundled.has_value(), resource.has_value());
    if (bundled) {
        EXPECT_EQ(bundled->validationError(false), std::nullopt);
    }
}

TEST(PinnedModelTests, ValidationRulesInOrder) {
    struct Case {
        std::function<void(PinnedModel&)> change;
        bool allowInsecureLocalhost;
        std::optional<std::string> expected;
    };
    // Some rows fix the order of the checks. A file URL without a host reports the host, not the
    // scheme, so the host is checked first. The localhost exception needs the flag, plain http and
    // a local host together: ftp to localhost and http to example.com are refused even with the
    // flag on.
    const Case cases[] = {
        {[](PinnedModel&) {}, false, std::nullopt},
        {[](PinnedModel& m) { m.url = "http://localhost:8080/m.gguf"; }, true, std::nullopt},
        {[](PinnedModel& m) { m.url = "http://127.0.0.1/m.gguf"; }, true, std::nullopt},
        {[](PinnedModel& m) { m.url = "http://localhost/m.gguf"; }, false,
         "Model URL must use HTTPS"},
        {[](PinnedModel& m) { m.url = "http://example.com/m.gguf"; }, true,
         "Model URL must use HTTPS"},
        {[](PinnedModel& m) { m.url = "ftp://localhost/m.gguf"; }, true,
         "Model URL must use HTTPS"},
        {[](PinnedModel& m) { m.url = "file:///m.gguf"; }, false, "Model URL has no host"},
        {[](PinnedModel& m) { m.sha256.pop_back(); }, false,
         "Model checksum is not a SHA-256 digest"},
        {[](PinnedModel& m) { m.sha256 += "a"; }, false, "Model checksum is not a SHA-256 digest"},
        {[](PinnedModel& m) { m.sha256.back() = 'g'; }, false,
         "Model checksum is not a SHA-256 digest"},
        {[](PinnedModel& m) { m.sha256 = std::string(64, 'F'); }, false, std::nullopt},
        {[](PinnedModel& m) {
             // Two faults at once: the size message must win, which shows that the size is checked
             // before the name.
             m.sizeBytes = 0;
             m.name.clear();
         },
         false, "Model size is missing"},
        {[](PinnedModel& m) { m.version.clear(); }, false, "Model name/version missing"},
    };
    for (const auto& testCase : cases) {
        // A fresh baseline for each row keeps one row's change from leaking into the next.
        PinnedModel changed = model();
        testCase.change(changed);
        EXPECT_EQ(changed.validationError(testCase.allowInsecureLocalhost), testCase.expected)
            << changed.url << " " << changed.sha256;
    }
}

TEST(PinnedModelTests, FileNameKeepsLettersNumbersAndThreeMarks) {
    PinnedModel named = model();
    // The three marks are underscore, dot and hyphen. Each other character becomes its own
    // underscore without merging, so the space and slash in "Tiny /Model" give two.
    named.name = "Tiny /Model_x.y-z";
    named.version = "1.0 beta+2";
    EXPECT_EQ(named.fileName(), "Tiny__Model_x.y-z-1.0_beta_2.gguf");
    // Letters and numbers are meant in the Unicode sense: combining accents, a Chinese character,
    // a Roman numeral sign and a superscript two all stay, while the space and the colon are
    // replaced.
    named.name = "Mode\u0300le\u0301 \u5B66\u2163";
    named.version = "\u00B2:";
    EXPECT_EQ(named.fileName(), "Mode\u0300le\u0301_\u5B66\u2163-\u00B2_.gguf");
}

TEST(InstalledModelTests, RecordTextIsSortedPrettyAndEscapesSlashes) {
    // The extra 0.75 seconds show that the written time has whole seconds only: the text ends in
    // 20Z, and reading it back gives 1700000000.
    const InstalledModel record{model(), Date(1700000000.75), "/var/models/Tiny_Model-1.0.gguf"};
    const std::string text = record.recordText();
    EXPECT_EQ(text, R"({
  "fileURL" : "file:\/\/\/var\/models\/Tiny_Model-1.0.gguf",
  "installedAt" : "2023-11-14T22:13:20Z",
  "manifest" : {
    "base_model" : "base",
    "license" : "Apache-2.0",
    "min_ram_bytes" : 0,
    "name" : "Tiny Model",
    "protocol_version" : 1,
    "sha256" : ")" + digest +
                        R"(",
    "size_bytes" : 1234,
    "url" : "https:\/\/models.example.com\/tiny.gguf",
    "version" : "1.0"
  }
})");
    const auto read = InstalledModel::fromRecordText(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->installedAt, Date(1700000000));
    EXPECT_EQ(read->fileURL, "/var/models/Tiny_Model-1.0.gguf");
    EXPECT_EQ(read->manifest, model());

    std::string fractional = text;
    // Turns 22:13:20Z into 22:13:20.5Z. The reader refuses fractional seconds instead of rounding
    // them, and the whole record is then rejected.
    fractional.replace(fractional.find("20Z"), 3, "20.5Z");
    EXPECT_EQ(InstalledModel::fromRecordText(fractional), std::nullopt);
    // The path is stored as a file URL, so a space and a literal percent sign must survive the way
    // there and back unchanged.
    const InstalledModel spaced{model(), Date(0), "/a b/%c.gguf"};
    EXPECT_EQ(InstalledModel::fromRecordText(spaced.recordText())->fileURL, "/a b/%c.gguf");
}

TEST(ModelErrorTests, Descriptions) {
    // Sizes use decimal units, so 2'500'000'000 reads as 2.50 GB, and a negative amount of free
    // space is shown as 0 B. The size mismatch takes the expected size first, though its message
    // names the actual size first.
    const std::pair<ModelError, std::string_view> cases[] = {
        {ModelError::invalidManifest("x"), "Model manifest is invalid: x"},
        {ModelError::incompatible("reason"), "reason"},
        {ModelError::insufficientDiskSpace(2'500'000'000, -5),
         "Not enough free disk space: 2.50 GB needed, 0 B available"},
        {ModelError::http(503), "The model server answered with HTTP 503"},
        {ModelError::redirectRefused("evil.example"),
         "The download was redirected to another host (evil.example) and was stopped"},
        {ModelError::network("boom"), "Download failed: boom"},
        {ModelError::sizeMismatch(100, 99),
         "Downloaded file has the wrong size (99 bytes, expected 100)"},
        {ModelError::fileSystem("no"), "File error: no"},
        {ModelError::noPinnedModel(), "No model is published for this app build"},
        {ModelError::checksumMismatch(),
         "Downloaded file failed checksum verification and was deleted"},
        {ModelError::cancelled(), "Download cancelled"},
        {ModelError::alreadyDownloading(), "A download is already in progress"},
    };
    for (const auto& [error, description] : cases) {
        EXPECT_EQ(std::string_view(error.what()), description);
    }
}

TEST(ModelStateTests, Progress) {
    // Progress is capped at 1.0 when more bytes arrive than announced (150 of 100). A total of 0
    // gives no value instead of a division by zero, and so does a state that is not downloading.
    EXPECT_EQ(ModelState::downloading(150, 100).progress(), 1.0);
    EXPECT_EQ(ModelState::downloading(25, 100).progress(), 0.25);
    EXPECT_EQ(ModelState::downloading(5, 0).progress(), std::nullopt);
    EXPECT_EQ(ModelState::installed("1").progress(), std::nullopt);
    EXPECT_FALSE(ModelState::failed("a") == ModelState::failed("b"));
}

} // namespace
} // namespace orvane
