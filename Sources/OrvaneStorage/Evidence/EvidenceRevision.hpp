#pragma once

#include <string_view>

// Which signals the model evidence carries: revision 2 adds the age phrases of application
// and modification ages and the operating-system component fact, which a local model older
// than "2.0.2" was not trained on. The revision is part of every cache key through the
// signals, so verdicts stored under one revision are not found under the other.
//
// One value per process, 2 until the application or the command-line tool sets it once at
// start from the pinned local model's version; every candidate source reads it. Reads and
// writes are atomic.
namespace orvane::EvidenceRevision {

int current();
void set(int revision);

// 1 when `modelVersion` is below "2.0.2" in numeric order (runs of digits compared as
// numbers), else 2.
int forModelVersion(std::string_view modelVersion);

} // namespace orvane::EvidenceRevision
