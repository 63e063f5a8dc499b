#pragma once

#include <cstddef>
#include <stop_token>
#include <string>
#include <vector>

namespace orvane {

struct HTTPPostResult {
    // 0 when the answer was not HTTP.
    long status = 0;
    std::string body;
    // The body passed the limit and was cut off there.
    bool bodyTooLarge = false;
};

// Sends one POST over HTTP or HTTPS with exactly the given header lines (beside Host and
// Content-Length) and no redirect followed, cookie, cache or proxy credentials; the answer's
// body is kept up to `bodyLimit` bytes. Header lines may hold secrets: every copy made here
// is wiped. Throws CloudError network for a transport failure or a stop request.
HTTPPostResult httpPost(const std::string& url, const std::vector<std::string>& headerLines,
                        const std::string& body, double timeoutSeconds, std::size_t bodyLimit,
                        std::stop_token stop);

} // namespace orvane
