/*
 * Fills a llama_batch entry by entry, with count_ as the record of how many entries are in use.
 */
#include "OrvaneAI/Llama/Internal/LlamaBatch.hpp"

namespace orvane {

// The 0 asks for token ids instead of embeddings; the 1 allows one sequence per token.
LlamaBatch::LlamaBatch(std::int32_t capacity)
    : batch_(llama_batch_init(capacity, 0, 1)), capacity_(capacity) {}

LlamaBatch::~LlamaBatch() {
    llama_batch_free(batch_);
}

std::int32_t LlamaBatch::addToken(std::int32_t sequence, llama_token token) {
    if (count_ >= capacity_) {
        return -1;
    }
    const std::int32_t entry = count_++;
    // Each field is written, because clear() resets only the count and leaves old values in the
    // arrays.
    batch_.token[entry] = token;
    batch_.pos[entry] = 0;
    batch_.n_seq_id[entry] = 1;
    batch_.seq_id[entry][0] = sequence;
    batch_.logits[entry] = 0;
    return entry;
}

bool LlamaBatch::setPosition(std::int32_t entry, llama_pos position) {
    if (!holds(entry)) {
        return false;
    }
    batch_.pos[entry] = position;
    return true;
}

bool LlamaBatch::setOutputLogits(std::int32_t entry, bool logits) {
    if (!holds(entry)) {
        return false;
    }
    batch_.logits[entry] = logits ? 1 : 0;
    return true;
}

std::int32_t LlamaBatch::decode(llama_context* context) const {
    // A shallow copy that shares the arrays; it gets the count here because batch_.n_tokens is not
    // kept up to date.
    llama_batch view = batch_;
    view.n_tokens = count_;
    return llama_decode(context, view);
}

} // namespace orvane
