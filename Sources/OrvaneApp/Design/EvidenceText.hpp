#pragma once
// The short label of each kind of evidence, shown in the column left of its detail.

#include <QString>

namespace orvane::design {

// The label of the nine known kinds (matched exactly, case included); any other kind with
// "-" and "_" turned into spaces and its first character in upper case ("rule-match" is
// "Rule match").
QString evidenceLabel(const QString& kind);

} // namespace orvane::design
