#include "OrvaneStorage/Evidence/EvidenceRevision.hpp"

#include "OrvaneCore/Text/NumericOrder.hpp"

#include <atomic>

namespace orvane::EvidenceRevision {

namespace {

// The one process-wide value the callers set at start (see the header).
std::atomic<int>& revision() {
    static std::atomic<int> value{2};
    return value;
}

} // namespace

int current() {
    return revision().load(std::memory_order_relaxed);
}

void set(int value) {
    revision().store(value, std::memory_order_relaxed);
}

int forModelVersion(std::string_view modelVersion) {
    return compareNumerically(modelVersion, "2.0.2") < 0 ? 1 : 2;
}

} // namespace orvane::EvidenceRevision
