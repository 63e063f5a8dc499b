#pragma once

#include <cstdint>
#include <llama.h>

namespace orvane {

// A batch of tokens with one position, sequence and logits flag per entry, filled entry
// by entry: the extended-batch shape the runtime works with, kept in this release's
// `llama_batch` (allocated by `llama_batch_init`, freed once, run with `llama_decode`).
// Invariant: 0 <= count <= capacity; entries below count are fully set.
class LlamaBatch {
public:
    explicit LlamaBatch(std::int32_t capacity);
    ~LlamaBatch();

    LlamaBatch(const LlamaBatch&) = delete;
    LlamaBatch& operator=(const LlamaBatch&) = delete;

    void clear() { count_ = 0; }
    // The new entry's index (position 0, no logits until set), or -1 when the batch is full.
    std::int32_t addToken(std::int32_t sequence, llama_token token);
    bool setPosition(std::int32_t entry, llama_pos position);
    bool setOutputLogits(std::int32_t entry, bool logits);
    // `llama_decode` of the entries added since the last clear.
    std::int32_t decode(llama_context* context) const;

    std::int32_t count() const { return count_; }

private:
    bool holds(std::int32_t entry) const { return entry >= 0 && entry < count_; }

    llama_batch batch_;
    std::int32_t capacity_;
    std::int32_t count_ = 0;
};

} // namespace orvane
