#pragma once

#include "OrvaneCLI/Arguments.hpp"

// The development commands that serve the tuning of the model's cleanup decisions. Each
// reads its operands by position in `rest` (the arguments after the command word), prints
// its result lines on standard output and its progress on standard error, and answers the
// process's exit status. Neither touches the data folder, the main database or the
// quarantine.
namespace orvane::cli {

// export-evidence <out.jsonl> [quick|home]: every cleanup candidate of a fresh scan of the
// home folder, one JSON line each, for judging prompts offline.
int exportEvidence(const Arguments& rest);

// cleanup-preview <index.sqlite> <model.gguf> [max items]: what the model would release
// from the candidates of an existing index, and how long it took.
int cleanupPreview(const Arguments& rest);

} // namespace orvane::cli
