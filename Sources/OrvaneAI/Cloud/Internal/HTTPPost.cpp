/*
 * Runs one blocking POST through libcurl and returns the status and body, or throws a network
 * error. HTTP statuses such as 404 or 500 come back as ordinary results; transport failures and
 * cancellation throw. During the transfer curl calls receive for body data and progress for the
 * stop check, and both work on the one Transfer that lives in httpPost's frame.
 */
#include "OrvaneAI/Cloud/Internal/HTTPPost.hpp"

#include "OrvaneAI/Cloud/CloudError.hpp"

#include <cmath>
#include <curl/curl.h>
#include <memory>
#include <openssl/crypto.h>

namespace orvane {

namespace {

struct EasyFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// Frees a header list after wiping its texts, which may hold the API key.
struct HeaderListFree {
    void operator()(curl_slist* list) const {
        for (curl_slist* entry = list; entry != nullptr; entry = entry->next) {
            OPENSSL_cleanse(entry->data, std::char_traits<char>::length(entry->data));
        }
        curl_slist_free_all(list);
    }
};

void initialiseOnce() {
    static const bool initialised = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)initialised;
}

struct Transfer {
    HTTPPostResult result;
    std::size_t limit = 0;
    std::stop_token stop;
};

std::size_t receive(char* data, std::size_t size, std::size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t length = size * count;
    // A chunk that would pass the limit is dropped whole: with a limit of 100 and 80 bytes held, a
    // 30-byte chunk leaves 80, while a 20-byte one still fits.
    if (transfer.result.body.size() + length > transfer.limit) {
        transfer.result.bodyTooLarge = true;
        return 0; // ends the transfer
    }
    transfer.result.body.append(data, length);
    return length;
}

int progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // Nonzero makes curl abort with CURLE_ABORTED_BY_CALLBACK, which httpPost reports as
    // "cancelled".
    return static_cast<Transfer*>(context)->stop.stop_requested() ? 1 : 0;
}

} // namespace

HTTPPostResult httpPost(const std::string& url, const std::vector<std::string>& headerLines,
                        const std::string& body, double timeoutSeconds, std::size_t bodyLimit,
                        std::stop_token stop) {
    initialiseOnce();
    std::unique_ptr<CURL, EasyFree> handle(curl_easy_init());
    if (!handle) {
        throw CloudError::network("the transfer could not be set up");
    }
    std::unique_ptr<curl_slist, HeaderListFree> headers;
    // Curl's own defaults that the request must not carry.
    for (const char* line : {"Accept:", "Expect:"}) {
        headers.reset(curl_slist_append(headers.release(), line));
    }
    for (const auto& line : headerLines) {
        // get() rather than release(): if the append fails, the list so far is still owned, and is
        // wiped and freed as the exception leaves.
        curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
        if (extended == nullptr) {
            throw CloudError::network("out of memory");
        }
        // Appending to a non-empty list returns the same head, so ownership is given up first;
        // reset alone would free the list just extended.
        headers.release();
        headers.reset(extended);
    }

    Transfer transfer;
    transfer.limit = bodyLimit;
    transfer.stop = std::move(stop);
    char errorText[CURL_ERROR_SIZE] = {};
    // 90 becomes 90000 ms, and more than a day is cut to 86400000. Zero, negative and non-finite
    // values become 0, which curl takes as no time limit.
    const long timeoutMilliseconds =
        std::isfinite(timeoutSeconds) && timeoutSeconds > 0
            ? static_cast<long>(std::min(timeoutSeconds, 86400.0) * 1000)
            : 0;

    CURL* easy = handle.get();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // Curl does not copy the body, so it must live until the transfer ends. The explicit size set
    // next lets it contain zero bytes.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMilliseconds);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    // Progress calls are off by default; without this the stop token would never be looked at.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode code = curl_easy_perform(easy);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &transfer.result.status);
    // A write error caused by the limit in receive counts as an answer, so the caller gets the
    // status and the partial body.
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && transfer.result.bodyTooLarge)) {
        return std::move(transfer.result);
    }
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        throw CloudError::network("cancelled");
    }
    // Curl may leave the buffer empty; its general text for the code is used then.
    throw CloudError::network(errorText[0] != '\0' ? errorText : curl_easy_strerror(code));
}

} // namespace orvane
