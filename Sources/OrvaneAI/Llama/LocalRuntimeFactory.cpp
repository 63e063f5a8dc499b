/*
 * Hands out a new LlamaRuntime behind the LLMRuntime interface, owned by the caller.
 */
#include "OrvaneAI/Llama/LocalRuntimeFactory.hpp"

#include "OrvaneAI/Llama/LlamaRuntime.hpp"

namespace orvane::LocalRuntimeFactory {

std::unique_ptr<LLMRuntime> make() {
    return std::make_unique<LlamaRuntime>();
}

bool isAvailable() {
    return true;
}

} // namespace orvane::LocalRuntimeFactory
