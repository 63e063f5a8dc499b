#include "OrvaneStorage/Index/Internal/StorageIndexSchema.hpp"

namespace orvane::StorageIndexSchema {

const std::vector<std::string>& migrations() {
    static const std::vector<std::string> scripts = {
        // 1: the items with their staging twin, roots, metadata, dirty marks, watch gaps.
        R"sql(
CREATE TABLE items (
    id INTEGER PRIMARY KEY,
    parent INTEGER,
    path TEXT NOT NULL,
    name TEXT NOT NULL,
    kind INTEGER NOT NULL,
    logical INTEGER NOT NULL,
    allocated INTEGER NOT NULL,
    private INTEGER,
    files INTEGER NOT NULL,
    dev INTEGER NOT NULL,
    inode INTEGER NOT NULL,
    nlink INTEGER NOT NULL,
    mtime INTEGER NOT NULL,
    flags INTEGER NOT NULL,
    scanned REAL NOT NULL
);
CREATE UNIQUE INDEX items_path ON items(path);
CREATE INDEX items_parent ON items(parent, allocated DESC);
CREATE INDEX items_kind_size ON items(kind, allocated DESC);
CREATE TABLE staging (
    id INTEGER PRIMARY KEY,
    parent INTEGER,
    path TEXT NOT NULL,
    name TEXT NOT NULL,
    kind INTEGER NOT NULL,
    logical INTEGER NOT NULL,
    allocated INTEGER NOT NULL,
    private INTEGER,
    files INTEGER NOT NULL,
    dev INTEGER NOT NULL,
    inode INTEGER NOT NULL,
    nlink INTEGER NOT NULL,
    mtime INTEGER NOT NULL,
    flags INTEGER NOT NULL,
    scanned REAL NOT NULL
);
CREATE TABLE roots (
    path TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    scanned REAL NOT NULL,
    duration REAL NOT NULL,
    items INTEGER NOT NULL,
    denied INTEGER NOT NULL
);
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE dirty (path TEXT PRIMARY KEY, recursive INTEGER NOT NULL, t REAL NOT NULL);
CREATE TABLE watch_gaps (
    id INTEGER PRIMARY KEY,
    start_t REAL NOT NULL,
    end_t REAL NOT NULL,
    reason TEXT NOT NULL
);
)sql",
        // 2: directories by name, for the rules that name folders.
        "CREATE INDEX items_dirname ON items(name) WHERE kind IN (1,3);",
        // 3: every indexed name of a file with several links, and which one counts its blocks.
        R"sql(
CREATE TABLE hard_links (
    path TEXT PRIMARY KEY,
    dev INTEGER NOT NULL,
    inode INTEGER NOT NULL,
    counted INTEGER NOT NULL,
    allocated INTEGER NOT NULL,
    private INTEGER
);
CREATE INDEX hard_links_file ON hard_links(dev, inode);
)sql",
        // 4: the paths a walk of an indexed root found gone, removed with their subtrees at
        // its commit; emptied with `staging`.
        "CREATE TABLE staging_gone (path TEXT NOT NULL);",
        // 5: sizes of plain files only. Every reader of this index asks for plain files by
        // size; the rows of folders (most rows when small files get none) only made a first
        // scan sort them, since their kind number alone never ordered a reader's rows.
        R"sql(
DROP INDEX IF EXISTS items_kind_size;
CREATE INDEX items_kind_size ON items(allocated DESC) WHERE kind = 0;
)sql",
        // 6: the length of a file with several links, which its other names' folders count even
        // when its blocks stay the same.
        "ALTER TABLE hard_links ADD COLUMN logical INTEGER;",
    };
    return scripts;
}

} // namespace orvane::StorageIndexSchema
