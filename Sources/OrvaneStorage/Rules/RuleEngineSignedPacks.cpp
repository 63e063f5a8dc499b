/*
 * Loads extra rule packs from a folder and accepts a pack only after its Ed25519 signature has
 * been verified. Each name ending in .json is read under a size cap together with the same name
 * plus .sig, the signature is checked over the raw bytes, and only then are those bytes parsed and
 * checked for format, version and id. A refusal goes into the report and the loop moves on to the
 * next file. Signing produces the raw 64-byte form that verification expects.
 */
#include "OrvaneCore/JSON/Base64.hpp"
#include "OrvaneCore/Text/UTF8.hpp"
#include "OrvaneStorage/Rules/DefaultRulePack.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "Platform/DirectoryStream.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

#ifndef KESTRIN_RULE_PACK_PUBLIC_KEY
#error "KESTRIN_RULE_PACK_PUBLIC_KEY must name the rule-pack verification key"
#endif

namespace orvane {
namespace {

// A pack must be smaller than this; the limit comes before any signature or JSON work.
constexpr std::size_t packSizeLimit = 4194304;
// A signature is 64 bytes, or their Base64 text with some white space around it.
constexpr std::size_t signatureSizeLimit = 4096;

using Bytes = std::vector<std::uint8_t>;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
// The whole content of a regular file in `folder`, if it is smaller than `limit` bytes.
// Opened without following a link or blocking on a FIFO, since others may write the folder.
std::optional<Bytes> readCapped(int folder, const std::string& name, std::size_t limit) {
    const platform::FileDescriptor fd(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        return std::nullopt;
    }
    struct stat status {};
    // The size must stay below the limit, not equal it: with 4096, a file of 4095 bytes is read
    // and one of 4096 is refused.
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) >= limit) {
        return std::nullopt;
    }
    // The buffer holds the full limit, not st_size, so that a file growing after fstat can fill it
    // and be noticed by the check below.
    Bytes bytes(limit);
    const ssize_t filled = platform::FullIO::read(fd.get(), bytes.data(), bytes.size());
    if (filled < 0 || static_cast<std::uint64_t>(filled) >= limit) {
        return std::nullopt; // unreadable, or grew after fstat
    }
    bytes.resize(static_cast<std::size_t>(filled));
    return bytes;
}

// Exactly 64 bytes are the raw signature; anything else is Base64 text with white space at
// its ends, or, when it does not decode, the raw bytes, which then fail to verify.
Bytes signatureFrom(const Bytes& file) {
    // Length decides first, so a 64-byte file is never decoded. The Base64 text of 64 bytes has 88
    // characters and cannot be mistaken for a raw signature.
    if (file.size() == 64) {
        return file;
    }
    const std::string text =
        repairedUTF8(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && isSpace(text[end - 1])) {
        --end;
    }
    if (auto decoded = base64Decoded(std::string_view(text).substr(begin, end - begin))) {
        return std::move(*decoded);
    }
    return file;
}

} // namespace

std::string_view RuleEngine::vendorPublicKeyBase64() {
    return KESTRIN_RULE_PACK_PUBLIC_KEY;
}

bool RuleEngine::verify(std::span<const std::uint8_t> pack, std::span<const std::uint8_t> signature,
                        std::span<const std::uint8_t> publicKey) {
    // These are the raw Ed25519 sizes. An empty key, which loadSignedPacks passes when the Base64
    // key does not decode, ends here, so no pack is then accepted.
    if (publicKey.size() != 32 || signature.size() != 64) {
        return false;
    }
    const std::unique_ptr<EVP_PKEY, KeyFree> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // Ed25519 hashes the message itself, so OpenSSL wants no digest here and the whole pack in one
    // call.
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // OpenSSL returns 0 for a mismatch and may return a negative value for other errors, so only
    // an exact 1 counts; a plain truth test would accept those errors.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), pack.data(),
                            pack.size()) == 1;
}

std::vector<std::uint8_t> RuleEngine::sign(std::span<const std::uint8_t> pack,
                                           std::span<const std::uint8_t> privateKey) {
    // A private key of the wrong size becomes a null key and so ends in the same exception as an
    // OpenSSL failure.
    const std::unique_ptr<EVP_PKEY, KeyFree> key(
        privateKey.size() == 32 ? EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                                               privateKey.data(), privateKey.size())
                                : nullptr);
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    std::vector<std::uint8_t> signature(64);
    std::size_t length = signature.size();
    if (!key || !context ||
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length, pack.data(), pack.size()) != 1 ||
        length != 64) {
        throw std::runtime_error("The rule pack could not be signed with this key.");
    }
    return signature;
}

std::pair<std::vector<RulePack>, RulePackLoadReport>
RuleEngine::loadSignedPacks(const std::filesystem::path& folder,
                            const std::optional<std::vector<std::uint8_t>>& publicKey,
                            std::int64_t minimumVersion) {
    std::vector<RulePack> packs;
    RulePackLoadReport report;
    const Bytes key =
        publicKey ? *publicKey : base64Decoded(vendorPublicKeyBase64()).value_or(Bytes());

    // Held open for the whole load, so that the listing and the later openat calls work on one and
    // the same folder even if its path is renamed meanwhile.
    const platform::FileDescriptor folderFD(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFD) {
        return {std::move(packs), std::move(report)};
    }
    std::vector<std::string> names;
    {
        // fdopendir takes over the descriptor it is given, so the stream gets a duplicate and
        // folderFD stays open for reading the files.
        const int listing = ::dup(folderFD.get());
        const platform::DirectoryStream stream(listing >= 0 ? ::fdopendir(listing) : nullptr);
        if (!stream) {
            if (listing >= 0) {
                ::close(listing);
            }
            return {std::move(packs), std::move(report)};
        }
        while (const struct dirent* entry = ::readdir(stream.get())) {
            const std::string_view name = entry->d_name;
            // The length test keeps the subtraction from wrapping below zero. "a.json.sig" does
            // not end in .json, so signatures are not listed as packs.
            if (name.size() >= 5 && name.substr(name.size() - 5) == ".json") {
                names.emplace_back(name);
            }
        }
    }
    // readdir gives no fixed order. Sorting makes it repeatable which of two packs with one id is
    // kept: the one whose file name sorts first.
    std::sort(names.begin(), names.end());

    // Seeded with the default pack's id, so an extra pack cannot use it.
    std::unordered_set<std::string> ids = {DefaultRulePack::id};
    for (const std::string& name : names) {
        const auto refuse = [&](std::string reason) {
            report.rejected.push_back({name, std::move(reason)});
        };
        const std::optional<Bytes> bytes = readCapped(folderFD.get(), name, packSizeLimit);
        if (!bytes) {
            refuse("unreadable or too large");
            continue;
        }
        const std::optional<Bytes> signatureFile =
            readCapped(folderFD.get(), name + ".sig", signatureSizeLimit);
        if (!signatureFile) {
            refuse("no signature file");
            continue;
        }
        // Checked over exactly the bytes that are parsed below, before any parsing.
        if (!verify(*bytes, signatureFrom(*signatureFile), key)) {
            refuse("signature does not verify");
            continue;
        }
        RulePack pack;
        try {
            pack = JSONValue::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()),
                                                     bytes->size()))
                       .decode<RulePack>();
        } catch (const std::exception&) {
            refuse("not a valid rule pack");
            continue;
        }
        if (pack.formatVersion != 1) {
            refuse("unsupported format version " + std::to_string(pack.formatVersion));
            continue;
        }
        if (pack.version < minimumVersion) {
            refuse("older than the minimum accepted version");
            continue;
        }
        // Comes last, so only an accepted pack claims its id: if a.json is refused as too old,
        // b.json with the same id can still load.
        if (!ids.insert(pack.id).second) {
            refuse("duplicate pack id");
            continue;
        }
        report.loaded.push_back(pack.id);
        packs.push_back(std::move(pack));
    }
    return {std::move(packs), std::move(report)};
}

} // namespace orvane
