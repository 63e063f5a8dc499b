/*
 * Carries a start request from command line to action. parseLaunchRequest reads the arguments,
 * encodeLaunchRequest and decodeLaunchRequest take the request across to the running instance, and
 * launchHandOff turns it into archives to open and paths to archive. Parsing reports bad input by
 * throwing, whereas decoding falls back to a plain "show".
 */
#include "OrvaneApp/Views/Shell/LaunchRequestRules.hpp"

#include "OrvaneApp/Views/Shell/ArchiveHandOffRules.hpp"

#include <filesystem>
#include <stdexcept>

namespace orvane {

namespace {

constexpr const char* archiveOption = "--archive";

// Works on the text alone and does not ask the disk, so symbolic links are not followed. "../b/"
// from "/home/a" becomes "/home/b"; an absolute argument ignores the folder.
std::string absolutePath(const std::string& argument, const std::string& workingFolder) {
    const std::filesystem::path path(argument);
    const std::filesystem::path folder(workingFolder);
    std::string normal = (path.is_absolute() ? path : folder / path).lexically_normal().string();
    // "/a/b/" keeps no trailing separator, as the file manager would hand it.
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal;
}

// Encoding and decoding share these words, so the two cannot drift apart. Show has no word of its
// own and would read as "open"; encodeLaunchRequest returns before asking for it.
QByteArray verb(LaunchRequest::Kind kind) {
    return kind == LaunchRequest::Kind::archive ? QByteArrayLiteral("archive")
                                                : QByteArrayLiteral("open");
}

} // namespace

LaunchRequest parseLaunchRequest(const std::vector<std::string>& arguments,
                                 const std::string& workingFolder) {
    LaunchRequest request;
    auto rest = arguments.begin();
    // The option counts only in first place; further on it meets the unknown-option check below.
    if (rest != arguments.end() && *rest == archiveOption) {
        request.kind = LaunchRequest::Kind::archive;
        ++rest;
        if (rest == arguments.end()) {
            throw ArchiveHandOffError(ArchiveHandOffText::noFiles);
        }
    } else if (rest != arguments.end()) {
        request.kind = LaunchRequest::Kind::open;
    }
    for (; rest != arguments.end(); ++rest) {
        const std::string& argument = *rest;
        // A file whose name starts with "--" can still be given as "./--name", which passes this
        // check and is then normalised.
        if (argument.starts_with("--")) {
            throw std::invalid_argument("unknown option " + argument +
                                        "; usage: kestrin-app [--archive] [PATH…]");
        }
        request.paths.push_back(absolutePath(argument, workingFolder));
    }
    return request;
}

QList<QByteArray> encodeLaunchRequest(const LaunchRequest& request) {
    if (request.kind == LaunchRequest::Kind::show) {
        return {};
    }
    QList<QByteArray> encoded{verb(request.kind)};
    for (const auto& path : request.paths) {
        encoded.append(QByteArray::fromStdString(path));
    }
    return encoded;
}

LaunchRequest decodeLaunchRequest(const QList<QByteArray>& encoded) {
    // Covers the empty list that show encodes to, and also a verb without paths.
    if (encoded.size() < 2) {
        return {};
    }
    LaunchRequest request;
    if (encoded.front() == verb(LaunchRequest::Kind::archive)) {
        request.kind = LaunchRequest::Kind::archive;
    } else if (encoded.front() == verb(LaunchRequest::Kind::open)) {
        request.kind = LaunchRequest::Kind::open;
    } else {
        return {};
    }
    for (qsizetype index = 1; index < encoded.size(); ++index) {
        // One empty or relative path discards the whole request, not just that entry. The empty
        // check must come first, since front() needs at least one byte.
        if (encoded[index].isEmpty() || encoded[index].front() != '/') {
            return {};
        }
        request.paths.push_back(encoded[index].toStdString());
    }
    return request;
}

namespace {

// Opened files that are not archives are dropped here. The archive kind goes through
// archiveHandOff, which throws when the request holds no paths.
LaunchHandOff uncut(const LaunchRequest& request) {
    switch (request.kind) {
    case LaunchRequest::Kind::show:
        return {};
    case LaunchRequest::Kind::open: {
        LaunchHandOff handOff;
        for (const auto& path : request.paths) {
            if (opensAsArchive(path)) {
                handOff.archivesToOpen.push_back(path);
            }
        }
        return handOff;
    }
    case LaunchRequest::Kind::archive: {
        const ArchiveHandOff split = archiveHandOff(request.paths);
        return {split.archivesToOpen, split.pathsToArchive};
    }
    }
    return {};
}

} // namespace

LaunchHandOff launchHandOff(const LaunchRequest& request) {
    LaunchHandOff handOff = uncut(request);
    if (handOff.archivesToOpen.size() > maximumArchivesOpenedAtOnce) {
        // Counted before the resize, which would lose the number: 2000 archives leave 1992
        // unopened. The paths to archive are not cut.
        handOff.archivesLeftUnopened = handOff.archivesToOpen.size() - maximumArchivesOpenedAtOnce;
        handOff.archivesToOpen.resize(maximumArchivesOpenedAtOnce);
    }
    return handOff;
}

// Each count picks its own singular, so 8 and 1 give "Opened 8 archives; 1 more was not opened."
std::string archivesLeftUnopenedText(std::size_t opened, std::size_t left) {
    return "Opened " + std::to_string(opened) + " archive" + (opened == 1 ? "" : "s") + "; " +
           std::to_string(left) + " more " + (left == 1 ? "was" : "were") +
           " not opened. Open them a few at a time.";
}

std::string archiveOpenedLine(const std::string& path) { return "opened the archive " + path; }

std::string archiveMissingText(const std::string& path) {
    return "There is no archive at " + path + ".";
}

} // namespace orvane
