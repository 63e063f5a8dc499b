/*
 * Checks which rule packs RuleEngine loads from a folder and the reason it reports for each one it
 * refuses. Each test makes a throw-away Ed25519 key pair, writes packs with their ".sig" files
 * into a temporary folder, and compares the load report with an exact list. The signature covers
 * the pack's bytes as they stand in the file, so the helpers write bytes unchanged and cases are
 * made by signing one text and storing another. Signing and verifying are also tested directly,
 * without files.
 */
#include "OrvaneCore/JSON/Base64.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A throw-away key pair: the raw private key and its raw public key.
struct KeyPair {
    // Sized up front, because OpenSSL writes 32 bytes straight into the storage behind data().
    Bytes privateKey = Bytes(32);
    Bytes publicKey = Bytes(32);

    KeyPair() {
        EXPECT_EQ(RAND_bytes(privateKey.data(), 32), 1);
        const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
            EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, privateKey.data(), 32),
            &EVP_PKEY_free);
        // Goes in as the room in the buffer and comes back as the number of bytes written.
        std::size_t length = 32;
        EXPECT_EQ(EVP_PKEY_get_raw_public_key(key.get(), publicKey.data(), &length), 1);
    }
};

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The values are pasted in without escaping, so an id must not hold quotes or backslashes. The
// defaults make a pack that passes a load with minimum version 1.
std::string packText(const std::string& id, std::int64_t version = 1,
                     std::int64_t formatVersion = 1) {
    return R"({"id":")" + id + R"(","version":)" + std::to_string(version) +
           R"(,"formatVersion":)" + std::to_string(formatVersion) +
           R"(,"rules":[{"id":"x.tmp","title":"Temp","patterns":["~/tmp/*"],)"
           R"("category":"temporary","risk":"low","regeneration":"none"}]})";
}

struct PackFolder {
    testing::TemporaryFolder folder;
    KeyPair keys;

    // Binary mode keeps the bytes as signed, and the stream closes on return, so the file is
    // complete before a load reads it.
    void write(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // The pack and its Base64 signature with a line break, as a maker writes them.
    void signedPack(const std::string& name, const std::string& text) const {
        write(name, bytesOf(text));
        write(name + ".sig",
              bytesOf(base64Encoded(RuleEngine::sign(bytesOf(text), keys.privateKey)) + "\n"));
    }
    // Without an argument the fixture's own public key is used, never the built-in one; tests of
    // that key call loadSignedPacks directly. An empty Bytes still counts as a given key.
    RulePackLoadReport load(std::optional<Bytes> key = std::nullopt) const {
        return RuleEngine::loadSignedPacks(folder.path(), key ? key : keys.publicKey, 1).second;
    }
};

using Rejection = RulePackLoadReport::Rejection;

TEST(SignedRulePacks, AcceptedPacksAndEveryReasonOfRefusal) {
    // The file names fix the order in which packs are taken, which decides the winner among equal
    // ids and the order of both lists in the report.
    PackFolder f;
    f.signedPack("a.json", packText("maker.tools"));
    f.signedPack("b.json", packText("maker.tools"));        // same id, sorts later
    f.signedPack("c.json", packText("orvane.builtin"));     // the built-in pack's id
    f.signedPack("d.json", packText("maker.future", 1, 2)); // a later format
    f.signedPack("e.json", packText("maker.old", 0));       // below the minimum
    f.signedPack("f.json", "this is not json");             // signed, but no pack
    f.write("g.json", bytesOf("unsigned and not json"));    // no signature at all
    f.write("h.json", bytesOf(packText("maker.h")));        // signature of other bytes
    f.write("h.json.sig", RuleEngine::sign(bytesOf(packText("maker.x")), f.keys.privateKey));
    {
        // One byte changed after signing.
        std::string text = packText("maker.tampered");
        f.signedPack("i.json", text);
        // Index 10 is the "e" of "maker", so the id becomes "makXr.tampered" and the text stays
        // valid JSON: only the signature can refuse it. The ".sig" file still belongs to the old
        // text.
        text[10] = 'X';
        f.write("i.json", bytesOf(text));
    }
    {
        // Base64 broken over two lines.
        const std::string text = packText("maker.wrapped");
        std::string signature = base64Encoded(RuleEngine::sign(bytesOf(text), f.keys.privateKey));
        // 64 signature bytes encode to 88 characters, split here into 40 and 48. A break at the
        // end is accepted, as a.json shows, but not one inside.
        signature.insert(40, "\n");
        f.write("j.json", bytesOf(text));
        f.write("j.json.sig", bytesOf(signature));
    }
    {
        // The raw 64 bytes are a signature file too.
        const std::string text = packText("maker.raw");
        f.write("k.json", bytesOf(text));
        f.write("k.json.sig", RuleEngine::sign(bytesOf(text), f.keys.privateKey));
    }
    f.signedPack("Upper.JSON", packText("maker.upper"));         // not a pack file name
    // Opening a FIFO for reading normally waits until something opens it for writing.
    ASSERT_EQ(::mkfifo((f.folder / "l.json").c_str(), 0600), 0); // must not block the load
    // The link leads to a valid pack and gets a matching signature. Were it followed, the reason
    // would be "duplicate pack id", so the expected reason shows that the link itself is refused.
    std::filesystem::create_symlink(f.folder / "a.json", f.folder / "m.json");
    f.write("m.json.sig", bytesOf(base64Encoded(RuleEngine::sign(bytesOf(packText("maker.tools")),
                                                                 f.keys.privateKey))));

    const auto [packs, report] = RuleEngine::loadSignedPacks(f.folder.path(), f.keys.publicKey, 1);
    EXPECT_EQ(report.loaded, (std::vector<std::string>{"maker.tools", "maker.raw"}));
    ASSERT_EQ(packs.size(), 2U);
    EXPECT_EQ(packs[0].rules.front().id, "x.tmp");
    // Upper.JSON is in neither list: it is passed over, not refused. The id in c.json counts as
    // taken although no built-in pack is loaded here, and g.json shows that a missing signature is
    // reported before the content is parsed.
    const std::vector<Rejection> expected = {
        {"b.json", "duplicate pack id"},
        {"c.json", "duplicate pack id"},
        {"d.json", "unsupported format version 2"},
        {"e.json", "older than the minimum accepted version"},
        {"f.json", "not a valid rule pack"},
        {"g.json", "no signature file"},
        {"h.json", "signature does not verify"},
        {"i.json", "signature does not verify"},
        {"j.json", "signature does not verify"},
        {"l.json", "unreadable or too large"},
        {"m.json", "unreadable or too large"},
    };
    EXPECT_EQ(report.rejected, expected);
}

TEST(SignedRulePacks, SizeLimitComesFirst) {
    PackFolder f;
    // A file of exactly this size is already refused; one byte less gets through to the next
    // check. Neither file has a signature, so the two reasons also show which check runs first.
    const std::size_t limit = 4194304;
    f.write("big.json", Bytes(limit, ' '));
    f.write("fits.json", Bytes(limit - 1, ' '));
    const RulePackLoadReport report = f.load();
    const std::vector<Rejection> expected = {{"big.json", "unreadable or too large"},
                                             {"fits.json", "no signature file"}};
    EXPECT_EQ(report.rejected, expected);
}

TEST(SignedRulePacks, WrongOrMalformedKeysVerifyNothing) {
    PackFolder f;
    f.signedPack("a.json", packText("maker.a"));
    const KeyPair other;
    // A foreign key, one a byte short and an empty one all end in an ordinary refusal, not an
    // exception. The empty one does not fall back to the built-in key.
    for (const Bytes& key : {other.publicKey, Bytes(31, 1), Bytes()}) {
        const RulePackLoadReport report = f.load(key);
        EXPECT_TRUE(report.loaded.empty());
        EXPECT_EQ(report.rejected,
                  (std::vector<Rejection>{{"a.json", "signature does not verify"}}));
    }
    // The built-in key is a well-formed public key that did not make this signature.
    EXPECT_EQ(RuleEngine::vendorPublicKeyBase64().size(), 44U);
    EXPECT_EQ(base64Decoded(RuleEngine::vendorPublicKeyBase64())->size(), 32U);
    const auto builtIn = RuleEngine::loadSignedPacks(f.folder.path(), std::nullopt, 1).second;
    EXPECT_EQ(builtIn.rejected, (std::vector<Rejection>{{"a.json", "signature does not verify"}}));
    // A folder that does not exist gives an empty report, not an error.
    EXPECT_EQ(RuleEngine::loadSignedPacks(f.folder / "missing", std::nullopt, 1).second,
              RulePackLoadReport{});
}

TEST(SignedRulePacks, VerifyAndSign) {
    const KeyPair keys;
    const Bytes message = bytesOf("pack bytes");
    const Bytes signature = RuleEngine::sign(message, keys.privateKey);
    ASSERT_EQ(signature.size(), 64U);
    EXPECT_TRUE(RuleEngine::verify(message, signature, keys.publicKey));
    EXPECT_FALSE(RuleEngine::verify(bytesOf("pack bytez"), signature, keys.publicKey));
    EXPECT_FALSE(RuleEngine::verify(message, Bytes(64, 0), keys.publicKey));
    EXPECT_FALSE(RuleEngine::verify(message, signature, Bytes(32, 0)));
    // A private key of the wrong length throws, while a failed check is a plain false.
    EXPECT_THROW(RuleEngine::sign(message, Bytes(5, 1)), std::runtime_error);
}

} // namespace
} // namespace orvane
