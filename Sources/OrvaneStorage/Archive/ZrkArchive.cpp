/*
 * Opens archives and reads them through a BlockStreamReader and an ArchiveDecoder. `readManifest`
 * stops after the first entry and accepts it only as a table of contents with plain paths, while
 * `decode` walks through the entries, asks an optional filter about each and hands headers and
 * data to a sink. Around them stand helpers that take typed values out of a header, digest a file
 * and write a manifest as text.
 */
#include "OrvaneStorage/Archive/ZrkArchive.hpp"

#include "OrvaneStorage/Archive/ArchiveDecoder.hpp"
#include "OrvaneStorage/Archive/BlockStreamReader.hpp"
#include "OrvaneStorage/FileAccess/SafeFS.hpp"
#include "Platform/ErrorMessage.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::ZrkArchive {

namespace {

using platform::FileDescriptor;

constexpr std::size_t digestPieceSize = 1024 * 1024;

// Opens without waiting: a named pipe or a device given as an archive would block the open
// (and then every read) until some writer came, so only a regular file is read, and anything
// else fails at once with `notAnArchive`.
FileDescriptor openArchive(const std::string& archive, const char* notAnArchive) {
    // O_NOCTTY keeps a terminal named here from becoming the controlling terminal of the process
    // before fstat can turn it away.
    FileDescriptor fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        throw ArchiveError::failed(
            "The archive cannot be opened: " + platform::errorMessage(errno) + ".");
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        throw ArchiveError::failed(
            "The archive cannot be opened: " + platform::errorMessage(errno) + ".");
    }
    if (!S_ISREG(status.st_mode)) {
        throw ArchiveError::failed(notAnArchive);
    }
    return fd;
}

// True for a single path component that names something inside its folder: not empty, not the
// folder itself or its parent, and without a slash.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// Every path of an archive lies under its root in plain components, once: a table of contents
// that says otherwise cannot be trusted to describe what extraction may create.
bool isPlain(const Manifest& manifest) {
    if (!isPlainName(manifest.root)) {
        return false;
    }
    std::set<std::string_view> seen;
    for (const auto& entry : manifest.entries) {
        // The set holds views into the entries' own strings, so the manifest must not change
        // during the loop. A path that comes twice fails at the insert.
        if (entry.s < 0 || !seen.insert(entry.p).second) {
            return false;
        }
        std::string_view rest = entry.p;
        bool first = true;
        // Takes the path apart at each slash. With the root "a", the path "a/b" passes; "b/c"
        // fails at its first piece, "a/../c" at "..", and "a//c" and "a/" at an empty piece.
        while (true) {
            const auto slash = rest.find('/');
            const auto piece = rest.substr(0, slash);
            if (!isPlainName(piece) || (first && piece != manifest.root)) {
                return false;
            }
            if (slash == std::string_view::npos) {
                break;
            }
            first = false;
            rest = rest.substr(slash + 1);
        }
    }
    return true;
}

ArchiveError noTableOfContents() {
    return ArchiveError::failed("This is not a Kestrin archive (it has no table of contents).");
}

} // namespace

Manifest readManifest(const std::string& archive) {
    const FileDescriptor fd = openArchive(archive, "This is not a Kestrin archive.");
    std::optional<BlockStreamReader> reader;
    try {
        // One thread, as only the first entry is read.
        reader.emplace(fd.get(), 1);
    } catch (const ArchiveFormatError&) {
        throw ArchiveError::failed("This is not a Kestrin archive.");
    }
    ArchiveDecoder decoder(*reader);
    std::optional<ArchiveHeader> header;
    try {
        header = decoder.readHeader();
    } catch (const ArchiveFormatError&) {
        throw noTableOfContents();
    }
    if (!header) {
        throw noTableOfContents();
    }
    const auto path = string(*header, "PAT");
    const auto* data = header->field(FieldKeys::DAT);
    const auto* blob = data != nullptr ? std::get_if<FieldBlob>(data) : nullptr;
    // An entry without a path is refused too, since an empty optional equals no text. The size
    // tested is the one the header states, before any data is read.
    if (path != manifestPath || blob == nullptr || blob->size > largestManifestSize) {
        throw noTableOfContents();
    }
    // Only the data of the table of contents is gathered: it comes before every other blob
    // of the entry only when it is the first, so the pieces are taken by key.
    std::string json;
    // Grown as the data arrives, so a size that lies costs nothing.
    while (const auto piece = decoder.readBlobPiece()) {
        if (piece->key == FieldKeys::DAT) {
            json.append(reinterpret_cast<const char*>(piece->bytes.data()), piece->bytes.size());
        }
    }
    Manifest manifest;
    try {
        manifest = JSONValue::parse(json).decode<Manifest>();
    } catch (const JSONError&) {
        throw ArchiveError::failed("The archive's table of contents cannot be read.");
    }
    // Tested before the paths, so that an archive of a later format gets the advice to update and
    // not the message about an unreadable table.
    if (manifest.format > holesFormatVersion) {
        throw ArchiveError::failed(
            "This archive was made by a newer Kestrin. Update the app to open it.");
    }
    if (!isPlain(manifest)) {
        throw ArchiveError::failed("The archive's table of contents cannot be read.");
    }
    return manifest;
}

// Until the reader stands, errors are thrown without a call to the sink. After that the sink gets
// either close at the end or, on any exception, its own included, cancel; the exception then goes
// on to the caller unchanged.
void decode(const std::string& archive, ArchiveStreamProtocol& into,
            const EntryMessageHandler& filter, unsigned threadCount) {
    const FileDescriptor fd = openArchive(archive, "The archive cannot be read.");
    std::optional<BlockStreamReader> reader;
    try {
        reader.emplace(fd.get(), threadCount);
    } catch (const ArchiveFormatError&) {
        throw ArchiveError::failed("The archive cannot be read.");
    }
    ArchiveDecoder decoder(*reader);
    try {
        while (const auto header = decoder.readHeader()) {
            EntryMessageStatus status = EntryMessageStatus::ok;
            if (filter) {
                // An entry without a path is shown to the filter under an empty name.
                status = filter(EntryMessage::processExclude, string(*header, "PAT").value_or(""),
                                &*header);
            }
            if (status == EntryMessageStatus::cancel) {
                throw ArchiveError::failed("The reading of the archive was cancelled.");
            }
            if (status == EntryMessageStatus::skip) {
                // The blobs of a skipped entry are left unread here, so the next readHeader has to
                // get past them.
                continue;
            }
            into.writeHeader(*header);
            while (const auto piece = decoder.readBlobPiece()) {
                into.writeBlob(piece->key, piece->bytes);
            }
        }
        // A DecodeSink gets finish before close, and an exception from either still leads to
        // cancel.
        if (auto* sink = dynamic_cast<DecodeSink*>(&into)) {
            sink->finish();
        }
        into.close();
    } catch (...) {
        into.cancel();
        throw;
    }
}

std::optional<std::int64_t> freeSpace(const std::string& path) {
    return SafeFS().freeBytes(path);
}

std::optional<std::array<std::uint8_t, 32>> sha256(const std::string& path) {
    // Not blocking on open, so that a pipe put in a file's place cannot hang the reader.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> buffer(digestPieceSize);
    // A read that does not fill the buffer is taken for the end of the file, which relies on
    // FullIO::read filling it while bytes remain. A file of 2.5 MiB ends with the third read, of
    // 0.5 MiB; one of exactly 2 MiB needs a third read that gives 0 bytes.
    for (std::size_t count = buffer.size(); count == buffer.size();) {
        const ssize_t got = platform::FullIO::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            return std::nullopt;
        }
        count = static_cast<std::size_t>(got);
        EVP_DigestUpdate(context.get(), buffer.data(), count);
    }
    std::array<std::uint8_t, 32> result{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), result.data(), &length) != 1 || length != result.size()) {
        return std::nullopt;
    }
    return result;
}

// A key that FieldKey::make does not accept, a field that is absent and a field of another type
// all give none, and the caller cannot tell them apart.
std::optional<std::uint64_t> uint(const ArchiveHeader& header, std::string_view key) {
    const auto fieldKey = FieldKey::make(key);
    const FieldValue* value = fieldKey ? header.field(*fieldKey) : nullptr;
    if (const auto* number = value != nullptr ? std::get_if<std::uint64_t>(value) : nullptr) {
        return *number;
    }
    return std::nullopt;
}

std::optional<std::string> string(const ArchiveHeader& header, std::string_view key) {
    const auto fieldKey = FieldKey::make(key);
    const FieldValue* value = fieldKey ? header.field(*fieldKey) : nullptr;
    if (const auto* text = value != nullptr ? std::get_if<std::string>(value) : nullptr) {
        return *text;
    }
    return std::nullopt;
}

// The length of the digest is not checked here; a caller has to compare lengths as well as bytes,
// as checkFile does by giving std::equal both ends.
std::optional<std::vector<std::uint8_t>> digest(const ArchiveHeader& header) {
    const FieldValue* value = header.field(FieldKeys::SH2);
    if (const auto* hash = value != nullptr ? std::get_if<FieldHash>(value) : nullptr) {
        return hash->digest;
    }
    return std::nullopt;
}

std::string encodedManifest(const Manifest& manifest) {
    return JSONValue::from(manifest).serialized();
}

} // namespace orvane::ZrkArchive
