#pragma once

#include <string>
#include <sys/types.h>

namespace orvane::database_detail {

// The type bits (S_IFMT) of a FIFO, socket or device at `path`, following links as SQLite
// does; 0 for anything else, or nothing.
mode_t unopenableType(const std::string& path);

// The name of this system's SQLite file layer with two changes, registered once per process.
// A FIFO, a socket or a device at the name of a database, its journal, its log or its
// shared-memory index is never opened: SQLite's open answers SQLITE_CANTOPEN instead of
// waiting on it. And each region of a database's shared-memory WAL index ("-shm") is
// faulted in, writable, as soon as SQLite maps it and before SQLite touches it. A volume too full
// to give the region its blocks then fails the mapping with SQLite's I/O error instead of raising
// SIGBUS at the first store into a page without a block (the file system's block being smaller than
// a memory page leaves holes SQLite's own extension does not fill). Null where the layer cannot be
// set up; SQLite's default serves then.
const char* prefaultingVFS();

} // namespace orvane::database_detail
