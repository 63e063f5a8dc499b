/*
 * Turns bytes read from an open descriptor into SHA-256 hex through OpenSSL's EVP calls, and opens
 * the regular files to read. A digest runs as begin, then one or more feedOnce calls, then finish;
 * both whole and sample follow that order over one buffer and one context, so two digests cannot
 * overlap on the same object. Failures come back as an empty optional or a closed descriptor.
 */
#include "OrvaneStorage/Duplicates/Internal/ContentDigest.hpp"

#include "Platform/HexDigits.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::duplicates_detail {

void ContentDigest::AlgorithmFree::operator()(evp_md_st* algorithm) const noexcept {
    EVP_MD_free(algorithm);
}

void ContentDigest::ContextFree::operator()(evp_md_ctx_st* context) const noexcept {
    EVP_MD_CTX_free(context);
}

// The algorithm is fetched once, not looked up again for every file.
ContentDigest::ContentDigest(std::size_t bufferBytes)
    : bufferBytes_(bufferBytes),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(bufferBytes)),
      algorithm_(EVP_MD_fetch(nullptr, "SHA256", nullptr)), context_(EVP_MD_CTX_new()) {}

ContentDigest::~ContentDigest() = default;

// The constructor does not check its OpenSSL objects, so a failed fetch or allocation shows up
// here. Initialising again also discards whatever an abandoned digest left in the context.
bool ContentDigest::begin() {
    return algorithm_ != nullptr && context_ != nullptr &&
           EVP_DigestInit_ex(context_.get(), algorithm_.get(), nullptr) == 1;
}

std::optional<std::size_t> ContentDigest::feedOnce(int fd, std::size_t count,
                                                   std::optional<std::int64_t> offset) {
    ssize_t got = 0;
    do {
        got = offset ? ::pread(fd, buffer_.get(), count, static_cast<off_t>(*offset))
                     : ::read(fd, buffer_.get(), count);
    } while (got < 0 && errno == EINTR);
    // A count of zero is a success that adds nothing, which lets whole tell the end of the file
    // from an error.
    if (got < 0 ||
        EVP_DigestUpdate(context_.get(), buffer_.get(), static_cast<std::size_t>(got)) != 1) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(got);
}

std::optional<std::string> finishedDigest(evp_md_ctx_st* context) {
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, bytes, &length) != 1) {
        return std::nullopt;
    }
    return platform::hexText({bytes, length});
}

std::optional<std::string> ContentDigest::finish() {
    return finishedDigest(context_.get());
}

std::optional<std::string> ContentDigest::whole(int fd) {
    if (!begin()) {
        return std::nullopt;
    }
    // A short read is not the end: each read moves the position on, and only one that returns zero
    // finishes the digest.
    while (true) {
        const auto got = feedOnce(fd, bufferBytes_, std::nullopt);
        if (!got) {
            return std::nullopt;
        }
        if (*got == 0) {
            return finish();
        }
    }
}

std::optional<std::string> ContentDigest::sample(int fd, std::int64_t size, std::int64_t limit) {
    if (!begin()) {
        return std::nullopt;
    }
    const auto window = static_cast<std::size_t>(
        std::clamp<std::int64_t>(limit, 0, static_cast<std::int64_t>(bufferBytes_)));
    if (!feedOnce(fd, window, std::nullopt)) {
        return std::nullopt;
    }
    // With a limit of 4096, a size of 10000 brings a second read at 5904, while 8192 brings none.
    if (size > 2 * limit && !feedOnce(fd, window, size - limit)) {
        return std::nullopt;
    }
    return finish();
}

platform::FileDescriptor openRegularFile(const std::string& path, std::int64_t& size) {
    platform::FileDescriptor fd(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    // Type and size are taken from the descriptor, not the path, so they describe the very file
    // opened even if the path is replaced meanwhile.
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return {};
    }
    size = status.st_size;
    return fd;
}

} // namespace orvane::duplicates_detail
