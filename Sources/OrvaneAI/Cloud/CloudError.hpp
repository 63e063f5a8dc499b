#pragma once

#include "OrvaneCore/Error.hpp"
#include "OrvaneCore/Records/CloudLimitPeriod.hpp"

#include <cstdint>
#include <string>

namespace orvane {

// The errors of the cloud client; what() is the message shown to the user.
class CloudError : public Error {
public:
    enum class Case {
        invalidEndpoint,
        http,
        network,
        refused,
        limitReached,
        disabled,
        missingAPIKey,
        notApproved,
        invalidResponse,
        missingModel,
    };

    static CloudError invalidEndpoint(const std::string& why);
    static CloudError http(std::int64_t status);
    static CloudError network(const std::string& description);
    static CloudError refused(const std::string& category);
    // The limit is written with the digit grouping of `locale` (an ICU locale id; empty for
    // the user's own).
    static CloudError limitReached(std::int64_t tokens, CloudLimitPeriod period,
                                   const std::string& locale = {});
    static CloudError disabled();
    static CloudError missingAPIKey();
    static CloudError notApproved();
    static CloudError invalidResponse();
    static CloudError missingModel();

    Case errorCase() const { return case_; }
    // The text payload of the text cases; empty otherwise.
    const std::string& text() const { return text_; }
    // The status of `http`, the limit of `limitReached`.
    std::int64_t number() const { return number_; }
    CloudLimitPeriod period() const { return period_; }

    friend bool operator==(const CloudError& lhs, const CloudError& rhs) {
        return lhs.case_ == rhs.case_ && lhs.text_ == rhs.text_ && lhs.number_ == rhs.number_ &&
               lhs.period_ == rhs.period_;
    }

private:
    CloudError(Case errorCase, const std::string& description, std::string text = {},
               std::int64_t number = 0, CloudLimitPeriod period = CloudLimitPeriod::month);

    Case case_;
    std::string text_;
    std::int64_t number_;
    CloudLimitPeriod period_;
};

} // namespace orvane
