#pragma once

#include "OrvaneCore/Text/UTF8.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// One name of a directory with everything the walk needs to account for it.
struct RawEntry {
    // Object types (`vtype`).
    static constexpr std::uint32_t typeRegular = 1;
    static constexpr std::uint32_t typeDirectory = 2;
    static constexpr std::uint32_t typeBlockDevice = 3;
    static constexpr std::uint32_t typeCharacterDevice = 4;
    static constexpr std::uint32_t typeSymlink = 5;
    static constexpr std::uint32_t typeSocket = 6;
    static constexpr std::uint32_t typeFifo = 7;
    static constexpr std::uint32_t typeOther = 9; // any other type, from the stat method

    // File flags (`bsdFlags`).
    static constexpr std::uint32_t flagNoDump = 0x1;
    static constexpr std::uint32_t flagImmutable = 0x2;
    static constexpr std::uint32_t flagAppendOnly = 0x4;
    static constexpr std::uint32_t flagCompressed = 0x20;
    // A cloud placeholder; no file system here reports one.
    static constexpr std::uint32_t flagDataless = 0x40000000;

    // Extended flags (`extFlags`).
    static constexpr std::uint64_t extMayShareBlocks = 0x1;
    static constexpr std::uint64_t extPurgeable = 0x8; // no file system here reports it
    static constexpr std::uint64_t extSparse = 0x10;

    // The name's bytes exactly as the directory holds them: every later file operation
    // needs them unchanged. displayName() is the text to show.
    std::string name;
    std::uint32_t vtype = 0;
    // st_dev encoding.
    std::int64_t dev = 0;
    std::uint64_t inode = 0;
    std::uint32_t nlink = 1;
    std::int64_t logical = 0;
    std::int64_t allocated = 0;
    std::optional<std::int64_t> privateSize;
    // Whole seconds since 1970.
    std::int64_t mtime = 0;
    std::uint32_t bsdFlags = 0;
    std::optional<std::uint64_t> extFlags;
    // The error met examining this name, 0 when none.
    std::int32_t error = 0;
    // Another mount is rooted here (known from the bulk method only).
    bool mountRoot = false;

    std::string displayName() const { return repairedUTF8(name); }

    friend bool operator==(const RawEntry&, const RawEntry&) = default;
};

} // namespace orvane
