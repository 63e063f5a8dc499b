#pragma once

#include "OrvaneAI/Assistant/Assistant.hpp"
#include "OrvaneAI/Cloud/CloudClient.hpp"
#include "OrvaneAI/Cloud/CloudError.hpp"
#include "OrvaneAI/Output/ModelClassification.hpp"
#include "OrvaneApp/Model/Shell/TaskHandle.hpp"
#include "OrvaneStorage/Verdicts/ModelCandidate.hpp"
#include "OrvaneStorage/Verdicts/ModelVerdictStore.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One judging pass over the Clean up list's candidates as the model keeps it between two
// answers: what is left to ask, how far the pass got and what makes it stop. Read and written
// on the GUI thread only; the engine or the client answers elsewhere.
struct JudgingRun {
    // Cancelled when the decider changes; the pass then ends at its next item or batch.
    TaskHandle task;
    std::string modelVersion;
    std::shared_ptr<ModelVerdictStore> store;
    // The candidates without a verdict, unguarded ones first.
    std::vector<ModelCandidate> pending;
    // The next item (local) or the first item of the next batch (cloud).
    std::size_t next = 0;
    // The local model's unusable answers in a row.
    int failuresInARow = 0;
    // Whether the cloud's previous batch was answered.
    bool previousBatchAnswered = true;
    // Who answers: the local assistant, or the cloud client.
    std::shared_ptr<const Assistant> engine;
    std::optional<CloudClient> client;
};

// What the cloud made of one batch: an answer slot per item, or the error that came instead.
struct CloudBatchOutcome {
    std::vector<std::optional<ModelClassification>> answers;
    std::optional<CloudError> error;
};

} // namespace orvane
