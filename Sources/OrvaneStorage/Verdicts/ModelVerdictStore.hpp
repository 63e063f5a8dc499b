#pragma once

#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Evidence/ItemEvidence.hpp"
#include "OrvaneStorage/Verdicts/ModelVerdict.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orvane {

// Every verdict a language model gave, in the table "model_verdicts" of the main database,
// one row per evidence key and model; a later verdict for the same pair replaces the
// earlier one. The item is asked about only when its model has no verdict on the same
// evidence yet.
//
// Holds no cache and no lock: every call goes through the shared `Database`, which
// serialises them, so any thread may use the store. Only creation reports a failure; a
// lookup that fails reads as no verdict, a write that fails loses that verdict.
class ModelVerdictStore {
public:
    // Creates the table when it is missing. Throws the `DatabaseError` of the script; no
    // store exists then. `clock` gives the time recorded with each verdict.
    explicit ModelVerdictStore(std::shared_ptr<Database> db, Clock clock = systemClock());

    // The stored verdict of `modelVersion` on this evidence; none when there is none or the
    // row does not read as a verdict.
    std::optional<ModelVerdict> verdict(const ItemEvidence& evidence,
                                        const std::string& modelVersion) const;
    // Files the verdict under the evidence's key and the verdict's own `modelVersion`.
    void store(const ModelVerdict& verdict, const ItemEvidence& evidence);
    // How many verdicts of `modelVersion` are stored; 0 when that cannot be read.
    std::int64_t count(const std::string& modelVersion) const;
    // Deletes the verdicts of every model but `keeping`, or all of them without one.
    void prune(const std::optional<std::string>& keeping);

    const std::shared_ptr<Database>& db() const { return db_; }

private:
    std::shared_ptr<Database> db_;
    Clock clock_;
};

} // namespace orvane
