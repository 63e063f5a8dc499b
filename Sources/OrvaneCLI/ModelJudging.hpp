#pragma once

#include "OrvaneAI/Assistant/Assistant.hpp"
#include "OrvaneAI/Output/ModelClassification.hpp"
#include "OrvaneAI/Runtime/LLMRuntime.hpp"
#include "OrvaneAI/Session/LocalModelSession.hpp"
#include "OrvaneStorage/Verdicts/ModelVerdict.hpp"

#include <filesystem>
#include <memory>
#include <string>

// How the tool asks a local model file about cleanup candidates.
namespace orvane::cli {

// A model is unloaded after this long without a classification.
inline constexpr double judgingIdleUnloadSeconds = 120;

// Context of 4096 tokens, GPU preferred, the runtime's choice of threads.
RuntimeLoadOptions judgingLoadOptions();

// An assistant with the build's prompts whose session runs `runtime` over `modelFile`: the
// file is loaded at the first classification (never here, and not looked at before) and
// unloaded after the idle time. The assistant keeps the session, and the session the runtime,
// for as long as it lives.
Assistant judgingAssistant(std::shared_ptr<LLMRuntime> runtime, std::filesystem::path modelFile);
// The session such an assistant runs on, for a caller that loads the model first.
std::shared_ptr<LocalModelSession> judgingSession(std::shared_ptr<LLMRuntime> runtime,
                                                  std::filesystem::path modelFile);

// The verdict of one classification, filed under `modelVersion`: the action of the same name.
ModelVerdict modelVerdict(const ModelClassification& classification, std::string modelVersion);

} // namespace orvane::cli
