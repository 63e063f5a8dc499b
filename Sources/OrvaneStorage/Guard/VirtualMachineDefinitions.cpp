/*
 * Decides whether virtual machine definitions still have disks, so that they are not removed
 * alone. disksStillThere matches the path to a known definitions folder, collects the disk files
 * named by the XML at or below it, and returns the folder of the first one present. The usual
 * image folders are consulted only when no disk is named at all. keptReason then words the refusal
 * for the folder found.
 */
#include "OrvaneStorage/Guard/VirtualMachineDefinitions.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "Platform/DirectoryStream.hpp"

#include <algorithm>
#include <array>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace orvane::VirtualMachineDefinitions {

namespace {

// A folder that is missing or cannot be opened counts as empty; hidden entries count as content.
bool holdsAnything(const std::string& folder) {
    const platform::DirectoryStream stream(::opendir(folder.c_str()));
    if (!stream) {
        return false;
    }
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            return true;
        }
    }
    return false;
}

// All paths here are relative to the home and are joined to it in disksStillThere.
struct Definitions {
    std::string_view folder;
    std::array<std::string_view, 2> disks;
};

// The session libvirt's definitions, which GNOME Boxes shares, and those of Boxes' flatpak.
constexpr std::array<Definitions, 2> places{{
    {".config/libvirt", {".local/share/gnome-boxes/images", ".local/share/libvirt/images"}},
    {".var/app/org.gnome.Boxes/config/libvirt",
     {".var/app/org.gnome.Boxes/data/gnome-boxes/images",
      ".var/app/org.gnome.Boxes/data/libvirt/images"}},
}};

constexpr std::uintmax_t definitionSizeLimit = 1'048'576;
// Depth counts from 0 for entries directly in the folder, so "a/b/c/vm.xml" at depth 3 is still
// read, but folders at depth 3 are not entered.
constexpr int definitionDepth = 3;

// The disk files the definitions at or below `path` name (`<source file='…'/>`), in the
// order of the definitions' paths.
std::vector<std::string> namedDisks(const std::string& path) {
    std::vector<std::string> files;
    std::error_code error;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) {
        files.push_back(path);
    } else {
        for (auto entry = std::filesystem::recursive_directory_iterator(
                 path, std::filesystem::directory_options::skip_permission_denied, error);
             !error && entry != std::filesystem::recursive_directory_iterator();
             entry.increment(error)) {
            if (entry.depth() >= definitionDepth) {
                entry.disable_recursion_pending();
            }
            if (entry->is_regular_file(error) && entry->path().extension() == ".xml") {
                files.push_back(entry->path().string());
            }
        }
    }
    // Directory iteration has no defined order; sorting keeps the first disk found, and so the
    // folder reported, the same from run to run.
    std::sort(files.begin(), files.end());
    std::vector<std::string> disks;
    for (const std::string& file : files) {
        // A failed size query skips the file too. The limit matters because the whole file is read
        // into memory below.
        if (std::filesystem::file_size(file, error) > definitionSizeLimit || error) {
            continue;
        }
        std::ifstream stream(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(stream)),
                               std::istreambuf_iterator<char>());
        for (std::size_t at = text.find("<source file="); at != std::string::npos;
             at = text.find("<source file=", at + 1)) {
            // The searched text is 13 characters long, so this is the opening quote. For "<source
            // file='/a/d.img'/>" at 0, open is 13 and close 22, which yields the 8 characters
            // between them. Either quote style works, but it must close with the same one; an
            // empty name is dropped.
            const std::size_t open = at + 13;
            if (open >= text.size() || (text[open] != '\'' && text[open] != '"')) {
                continue;
            }
            const std::size_t close = text.find(text[open], open + 1);
            if (close != std::string::npos && close > open + 1) {
                disks.push_back(text.substr(open + 1, close - open - 1));
            }
        }
    }
    return disks;
}

} // namespace

std::optional<std::string> disksStillThere(std::string_view path, std::string_view home) {
    const std::string base = std::string(home) + "/";
    for (const Definitions& definitions : places) {
        if (!PathUtil::isSameOrInside(path, base + std::string(definitions.folder))) {
            continue;
        }
        // The folder of the first disk a definition names that is still there; where the
        // definitions name disks, none of them is elsewhere.
        const std::vector<std::string> named = namedDisks(std::string(path));
        for (const std::string& disk : named) {
            struct stat status {};
            // Relative names are passed over, as they would resolve against the working directory.
            // lstat examines the entry itself, so a link counts even when its target is missing.
            if (disk.starts_with('/') && ::lstat(disk.c_str(), &status) == 0) {
                return PathUtil::parent(disk).value_or("/");
            }
        }
        // Named disks settle the answer: unrelated images in the usual folders must not hold these
        // definitions back.
        if (!named.empty()) {
            return std::nullopt;
        }
        for (std::string_view disks : definitions.disks) {
            const std::string folder = base + std::string(disks);
            if (holdsAnything(folder)) {
                return folder;
            }
        }
    }
    return std::nullopt;
}

// The text is inserted as given, so the caller shortens the full path that disksStillThere
// returns.
std::string keptReason(const std::string& disks) {
    return "It defines virtual machines whose disks are still in " + disks +
           ": remove the machines with their disks, never their definitions alone.";
}

} // namespace orvane::VirtualMachineDefinitions
