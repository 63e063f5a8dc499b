#pragma once

namespace orvane::database_detail {

// The name of this system's SQLite file layer with one change, registered once per process:
// each region of a database's shared-memory WAL index ("-shm") is faulted in, writable, as
// soon as SQLite maps it and before SQLite touches it. A volume too full to give the region
// its blocks then fails the mapping with SQLite's I/O error instead of raising SIGBUS at the
// first store into a page without a block (the file system's block being smaller than a
// memory page leaves holes SQLite's own extension does not fill). Null where the layer
// cannot be set up; SQLite's default serves then.
const char* prefaultingVFS();

} // namespace orvane::database_detail
