// Writes a tiny llama-architecture GGUF model for the tests: the real tokenizer of a
// vocabulary file from llama.cpp's source tree, toy sizes, random weights. The model
// says nothing sensible, but it loads, tokenises, decodes and samples like a real one.
//
// Usage: MakeToyModel <vocabulary.gguf> <output.gguf>

#include <cstdint>
#include <cstdio>
#include <ggml.h>
#include <gguf.h>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// These sizes go into both the metadata and the tensor shapes, which a loader compares, so each is
// set only here. The width must divide evenly by `headCount`: 64 / 4 leaves 16 dimensions a head.
constexpr std::int64_t embeddingWidth = 64;
constexpr std::int64_t layerCount = 2;
constexpr std::int64_t headCount = 4;
constexpr std::int64_t feedForwardWidth = 128;
constexpr std::uint32_t trainedContext = 2048;

// Lets `unique_ptr` release the C library's contexts, also when an exception leaves `makeToyModel`
// halfway.
struct GGUFFree {
    void operator()(gguf_context* context) const { gguf_free(context); }
};
struct GGMLFree {
    void operator()(ggml_context* context) const { ggml_free(context); }
};
using GGUF = std::unique_ptr<gguf_context, GGUFFree>;
using GGML = std::unique_ptr<ggml_context, GGMLFree>;

// Copies every "tokenizer." key, so the toy model tokenises exactly as the vocabulary's model.
void copyTokenizer(const gguf_context& source, gguf_context& target) {
    for (std::int64_t key = 0; key < gguf_get_n_kv(&source); ++key) {
        const char* name = gguf_get_key(&source, key);
        // `rfind` from position 0 can match only at the very start, so this is a prefix test that
        // never searches the rest of the key.
        if (std::string_view(name).rfind("tokenizer.", 0) != 0) {
            continue;
        }
        // The library's getters must match the stored type, hence a case for each. A type without
        // a case ends the run instead of silently dropping a key the tokenizer may need.
        switch (gguf_get_kv_type(&source, key)) {
        case GGUF_TYPE_STRING:
            gguf_set_val_str(&target, name, gguf_get_val_str(&source, key));
            break;
        case GGUF_TYPE_UINT32:
            gguf_set_val_u32(&target, name, gguf_get_val_u32(&source, key));
            break;
        case GGUF_TYPE_INT32:
            gguf_set_val_i32(&target, name, gguf_get_val_i32(&source, key));
            break;
        case GGUF_TYPE_BOOL:
            gguf_set_val_bool(&target, name, gguf_get_val_bool(&source, key));
            break;
        case GGUF_TYPE_FLOAT32:
            gguf_set_val_f32(&target, name, gguf_get_val_f32(&source, key));
            break;
        case GGUF_TYPE_ARRAY: {
            const auto count = gguf_get_arr_n(&source, key);
            const auto elementType = gguf_get_arr_type(&source, key);
            if (elementType == GGUF_TYPE_STRING) {
                // String arrays have no flat data block, so they go over as a list of pointers.
                // The pointers lead into `source`, which must stay alive until the call below has
                // copied the texts.
                std::vector<const char*> texts(count);
                for (std::size_t i = 0; i < count; ++i) {
                    texts[i] = gguf_get_arr_str(&source, key, i);
                }
                gguf_set_arr_str(&target, name, texts.data(), count);
            } else {
                gguf_set_arr_data(&target, name, elementType, gguf_get_arr_data(&source, key),
                                  count);
            }
            break;
        }
        default:
            throw std::runtime_error(std::string("unexpected value type of ") + name);
        }
    }
}

// Makes each tensor in the `ggml` context, fills it, and registers it with the model. The model
// keeps a pointer to the values, not a copy, so the tensor context has to live until the file is
// written.
class TensorWriter {
public:
    TensorWriter(ggml_context& tensors, gguf_context& model) : tensors_(tensors), model_(model) {}

    // A matrix of small random values, stored as 16-bit floats.
    void matrix(const std::string& name, std::int64_t columns, std::int64_t rows) {
        // The first dimension is the length of a row: the token embedding has 64 columns and one
        // row per token.
        ggml_tensor* tensor = ggml_new_tensor_2d(&tensors_, GGML_TYPE_F16, columns, rows);
        std::vector<float> values(static_cast<std::size_t>(columns * rows));
        // The distribution is new for each matrix but the generator is the member, so its sequence
        // runs on and matrices of the same shape get different values.
        std::normal_distribution<float> distribution(0.0f, 0.5f);
        for (float& value : values) {
            value = distribution(random_);
        }
        // The whole matrix is converted as one long row, which works because a new tensor's values
        // lie contiguously.
        ggml_fp32_to_fp16_row(values.data(), static_cast<ggml_fp16_t*>(tensor->data),
                              columns * rows);
        add(tensor, name);
    }

    // A norm weight of ones, so normalisation keeps activations at a sane scale.
    void ones(const std::string& name, std::int64_t width) {
        ggml_tensor* tensor = ggml_new_tensor_1d(&tensors_, GGML_TYPE_F32, width);
        auto* values = static_cast<float*>(tensor->data);
        for (std::int64_t i = 0; i < width; ++i) {
            values[i] = 1.0f;
        }
        add(tensor, name);
    }

private:
    void add(ggml_tensor* tensor, const std::string& name) {
        // The name has to be set first: the model records the tensor under the name it has when
        // added.
        ggml_set_name(tensor, name.c_str());
        gguf_add_tensor(&model_, tensor);
    }

    ggml_context& tensors_;
    gguf_context& model_;
    // A fixed seed, so repeated runs of the same build give the same weights, provided the tensors
    // are made in the same order.
    std::mt19937 random_{20261214};
};

// Metadata comes first, then a memory pool sized by hand, then the tensors, then the file. Any
// failure throws, and `main` turns it into a message and exit status 1.
void makeToyModel(const char* vocabularyPath, const char* outputPath) {
    // Reads only the metadata: with no context to receive tensors, their data is not loaded.
    GGUF vocabulary(gguf_init_from_file(vocabularyPath, {true, nullptr}));
    if (!vocabulary) {
        throw std::runtime_error(std::string("cannot read the vocabulary ") + vocabularyPath);
    }
    // Looked up before use, since a missing key gives a negative index. The token count becomes
    // the number of embedding rows, so it must come from the same file as the copied tokenizer.
    const std::int64_t tokensKey = gguf_find_key(vocabulary.get(), "tokenizer.ggml.tokens");
    if (tokensKey < 0) {
        throw std::runtime_error("the vocabulary file has no token list");
    }
    const auto vocabularySize =
        static_cast<std::int64_t>(gguf_get_arr_n(vocabulary.get(), tokensKey));

    GGUF model(gguf_init_empty());
    gguf_set_val_str(model.get(), "general.architecture", "llama");
    gguf_set_val_str(model.get(), "general.name", "Kestrin toy model");
    gguf_set_val_u32(model.get(), "llama.context_length", trainedContext);
    gguf_set_val_u32(model.get(), "llama.embedding_length", embeddingWidth);
    gguf_set_val_u32(model.get(), "llama.block_count", layerCount);
    gguf_set_val_u32(model.get(), "llama.feed_forward_length", feedForwardWidth);
    gguf_set_val_u32(model.get(), "llama.attention.head_count", headCount);
    // As many key and value heads as query heads, which is why the key and value matrices below
    // are full 64 by 64 squares.
    gguf_set_val_u32(model.get(), "llama.attention.head_count_kv", headCount);
    gguf_set_val_u32(model.get(), "llama.rope.dimension_count", embeddingWidth / headCount);
    gguf_set_val_f32(model.get(), "llama.attention.layer_norm_rms_epsilon", 1e-5f);
    copyTokenizer(*vocabulary, *model);

    // Four square attention matrices and three feed-forward ones: 4 * 4,096 + 3 * 8,192 = 40,960
    // values a layer.
    const std::int64_t layerMatrices =
        4 * embeddingWidth * embeddingWidth + 3 * embeddingWidth * feedForwardWidth;
    const std::int64_t values = vocabularySize * embeddingWidth + layerCount * layerMatrices;
    // The embedding and the output norm, plus nine tensors a layer (two norms, seven matrices): 20
    // with two layers. A tensor added below must be counted here too.
    const std::int64_t tensorCount = 2 + layerCount * 9;
    const std::int64_t norms = (layerCount * 2 + 1) * embeddingWidth;
    // The pool does not grow, so it must hold everything: 2 bytes for each 16-bit matrix value, 4
    // for each of the 320 norm values, and for each tensor its header with 64 bytes to spare for
    // alignment.
    const std::size_t bytes = static_cast<std::size_t>(values * 2 + norms * 4) +
                              static_cast<std::size_t>(tensorCount) * (ggml_tensor_overhead() + 64);
    // The null buffer makes the library allocate the pool itself; `false` gives each tensor its
    // data there, which `TensorWriter` fills directly.
    GGML tensors(ggml_init({bytes, nullptr, false}));
    if (!tensors) {
        throw std::runtime_error("cannot allocate the tensors");
    }

    TensorWriter writer(*tensors, *model);
    // Without an "output.weight" the output projection shares the token embedding.
    writer.matrix("token_embd.weight", embeddingWidth, vocabularySize);
    writer.ones("output_norm.weight", embeddingWidth);
    // Names follow the llama layout in GGUF, such as "blk.0.attn_q.weight"; a loader finds the
    // tensors by them.
    for (std::int64_t layer = 0; layer < layerCount; ++layer) {
        const std::string prefix = "blk." + std::to_string(layer) + ".";
        writer.ones(prefix + "attn_norm.weight", embeddingWidth);
        writer.matrix(prefix + "attn_q.weight", embeddingWidth, embeddingWidth);
        writer.matrix(prefix + "attn_k.weight", embeddingWidth, embeddingWidth);
        writer.matrix(prefix + "attn_v.weight", embeddingWidth, embeddingWidth);
        writer.matrix(prefix + "attn_output.weight", embeddingWidth, embeddingWidth);
        writer.ones(prefix + "ffn_norm.weight", embeddingWidth);
        writer.matrix(prefix + "ffn_gate.weight", embeddingWidth, feedForwardWidth);
        // The one matrix with its sides swapped: it takes the 128 feed-forward values back to the
        // embedding width of 64.
        writer.matrix(prefix + "ffn_down.weight", feedForwardWidth, embeddingWidth);
        writer.matrix(prefix + "ffn_up.weight", embeddingWidth, feedForwardWidth);
    }

    // Written beside the target and renamed, so a test never sees half a model.
    const std::string partial = std::string(outputPath) + ".partial";
    // `false` writes the tensor data too, not just the metadata.
    if (!gguf_write_to_file(model.get(), partial.c_str(), false)) {
        throw std::runtime_error(std::string("cannot write ") + partial);
    }
    // The partial file lies in the same folder as the target, so the rename stays within one file
    // system and replaces an older model in one step.
    if (std::rename(partial.c_str(), outputPath) != 0) {
        throw std::runtime_error(std::string("cannot rename ") + partial);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Wrong usage exits with 2, a failed run with 1, so a calling script can tell them apart.
    if (argc != 3) {
        std::fprintf(stderr, "usage: MakeToyModel <vocabulary.gguf> <output.gguf>\n");
        return 2;
    }
    try {
        makeToyModel(argv[1], argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "MakeToyModel: %s\n", error.what());
        return 1;
    }
    return 0;
}
