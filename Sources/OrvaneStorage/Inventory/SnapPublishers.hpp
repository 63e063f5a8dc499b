#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// Who publishes each installed snap, as the store's signed assertions that snapd keeps say:
// each snap's declaration ("asserts-v0/snap-declaration/16/<snap-id>/active") names its
// publisher's account, whose assertion ("asserts-v0/account/<id>/active") gives the
// publisher's display name (else its user name). snapd checks the store's signature before it
// keeps an assertion; a snap installed from a file has none. A plain value, read once.
class SnapPublishers {
public:
    static constexpr std::string_view assertionFolder = "/var/lib/snapd/assertions/asserts-v0";

    // The publishers of the snaps declared below `root` ("" for the running system).
    static SnapPublishers read(const std::string& root);

    std::optional<std::string> of(std::string_view snap) const;

private:
    std::map<std::string, std::string, std::less<>> publishers_;
};

} // namespace orvane
