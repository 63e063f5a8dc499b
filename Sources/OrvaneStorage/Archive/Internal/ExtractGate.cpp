/*
 * Decides for each archive entry whether it is extracted, skipped or ends the extraction. decide
 * tests the shape of the path, links met earlier, repeats and agreement with the manifest, and
 * looks at the selection last, so an entry nobody selected must still pass every test. It
 * remembers paths and links between calls, so its answers depend on the order of the entries. The
 * first refusal's text is the one kept.
 */
#include "OrvaneStorage/Archive/Internal/ExtractGate.hpp"

#include "OrvaneStorage/Archive/Internal/ExtentMap.hpp"
#include "OrvaneStorage/Archive/ZrkArchive.hpp"

namespace orvane::ZrkArchive {

namespace {

// A NUL ends a name wherever the system reads it, so "R/a\0b" would be made as "R/a".
bool isUnsafe(const std::string& path, const std::string& root) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos) {
        return true;
    }
    // Tests each piece between slashes, and the first must be the root's name. With root "R",
    // "R/a" passes, while "S/a", "R/../a", "R//a" and "R/" are refused, the last two for an empty
    // piece.
    std::size_t start = 0;
    bool first = true;
    while (true) {
        const auto slash = path.find('/', start);
        // Without a further slash the length is a huge number, which substr cuts to the end of the
        // path.
        const std::string piece = path.substr(start, slash - start);
        if (piece.empty() || piece == "." || piece == ".." || (first && piece != root)) {
            return true;
        }
        if (slash == std::string::npos) {
            return false;
        }
        first = false;
        start = slash + 1;
    }
}

// The path as a text shows it: a NUL, which would end the text, is written "\0".
std::string shown(const std::string& path) {
    std::string text;
    text.reserve(path.size());
    for (const char character : path) {
        if (character == '\0') {
            text += "\\0";
        } else {
            text += character;
        }
    }
    return text;
}

// Type numbers not named here become `other`, so they agree only with a manifest entry of that
// kind.
Manifest::Kind kindOfType(std::uint64_t type) {
    switch (static_cast<EntryType>(type)) {
    case EntryType::regularFile:
        return Manifest::Kind::file;
    case EntryType::directory:
        return Manifest::Kind::folder;
    case EntryType::link:
        return Manifest::Kind::link;
    default:
        return Manifest::Kind::other;
    }
}

// A missing field and one that is not a blob both give 0, so an empty file matches with or without
// a data blob.
std::uint64_t blobSize(const ArchiveHeader& header, FieldKey key) {
    const FieldValue* value = header.field(key);
    const auto* blob = value != nullptr ? std::get_if<FieldBlob>(value) : nullptr;
    return blob != nullptr ? blob->size : 0;
}

} // namespace

ExtractGate::ExtractGate(const Manifest& manifest, Selection selection)
    : root_(manifest.root), selection_(std::move(selection)) {
    for (const auto& entry : manifest.entries) {
        // emplace keeps the first entry when the manifest lists a path twice.
        listed_.emplace(entry.p, entry);
    }
}

EntryMessageStatus ExtractGate::refuse(std::string text) {
    if (!failure_) {
        failure_ = std::move(text);
    }
    return EntryMessageStatus::cancel;
}

std::optional<std::string> ExtractGate::differenceFromManifest(const std::string& path,
                                                               const ArchiveHeader* header) const {
    const auto found = listed_.find(path);
    if (found == listed_.end()) {
        return "the archive contains an entry its table of contents does not list (" + path + ")";
    }
    const auto differs = "the archive's entry differs from its table of contents (" + path + ")";
    if (header == nullptr) {
        return differs;
    }
    const Manifest::Entry& entry = found->second;
    const auto type = uint(*header, "TYP");
    if (!type || kindOfType(*type) != entry.t) {
        return differs;
    }
    const std::uint64_t data = blobSize(*header, FieldKeys::DAT);
    // Only files may carry data. For a link, `s` is the length of its target, which is compared
    // further down.
    const std::uint64_t expected = entry.t == Manifest::Kind::file ? entry.s : 0;
    if (header->field(FieldKeys::SPM) != nullptr) {
        // A file with holes stores less data than its size, and a map of where it goes.
        const std::uint64_t map = blobSize(*header, FieldKeys::SPM);
        // A missing "SIZ" compares unequal and is refused too. For a file of 100 bytes, 30 bytes
        // of data with a map of 32 bytes (two records) pass, but a map of 33 does not. Only sizes
        // are compared here, not the map's contents.
        if (entry.t != Manifest::Kind::file || uint(*header, "SIZ") != expected ||
            data > expected || map > archive_detail::largestExtentMapSize ||
            map % archive_detail::extentRecordSize != 0) {
            return differs;
        }
    } else if (data != expected) {
        return differs;
    }
    if (entry.t == Manifest::Kind::link) {
        const auto target = string(*header, "LNK");
        if (!target || static_cast<std::int64_t>(target->size()) != entry.s) {
            return differs;
        }
    }
    if (blobSize(*header, FieldKeys::XAT) > largestAttributeList) {
        return differs;
    }
    return std::nullopt;
}

EntryMessageStatus ExtractGate::decide(EntryMessage message, std::string_view pathView,
                                       const ArchiveHeader* header) {
    // The other messages carry no choice about an entry; answering them here also keeps a path
    // from being entered in seen_ twice.
    if (message != EntryMessage::processExclude) {
        return EntryMessageStatus::ok;
    }
    const std::string path(pathView);
    // The manifest's own entry is passed over before the tests, so it needs neither to lie under
    // the root nor to list itself.
    if (path == manifestPath) {
        return EntryMessageStatus::skip;
    }
    if (isUnsafe(path, root_)) {
        return refuse("the archive contains an unsafe path (" + shown(path) + ")");
    }
    for (const auto& link : links_) {
        // After a link "R/l", the path "R/l/x" would land wherever the link points. The added
        // slash keeps "R/lib" allowed, and "R/l" itself is caught as a repeat below.
        if (path.starts_with(link + "/")) {
            return refuse("the archive would write through a link (" + path + ")");
        }
    }
    if (!seen_.insert(path).second) {
        return refuse("the archive contains a repeated path (" + path + ")");
    }
    if (auto difference = differenceFromManifest(path, header)) {
        return refuse(std::move(*difference));
    }
    // Links are noted before the selection is looked at, so a skipped link also bars paths beneath
    // it.
    if (header != nullptr && uint(*header, "TYP") == static_cast<std::uint64_t>(EntryType::link)) {
        links_.push_back(path);
    }
    if (!selection_) {
        return EntryMessageStatus::ok;
    }
    for (const auto& selected : *selection_) {
        // Selecting "R/a" takes "R/a", what lies below it, such as "R/a/b", and the folder "R"
        // above it, but not "R/ab". An empty list, unlike no selection at all, skips every entry.
        if (path == selected || path.starts_with(selected + "/") ||
            selected.starts_with(path + "/")) {
            return EntryMessageStatus::ok;
        }
    }
    return EntryMessageStatus::skip;
}

} // namespace orvane::ZrkArchive
