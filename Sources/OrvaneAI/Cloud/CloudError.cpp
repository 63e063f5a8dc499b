/*
 * Builds each cloud error with its finished message and the data that callers can inspect. The
 * factories all go through the private constructor, which hands the message to the Error base and
 * keeps the case, text, number and period apart from it. Equality compares those four and not the
 * message, so two errors with different wording can be equal. The message is fixed when the error
 * is made, so a locale matters only then.
 */
#include "OrvaneAI/Cloud/CloudError.hpp"

#include <memory>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>
#include <utility>

namespace orvane {

namespace {

// Writes the number with the locale's digit grouping through ICU: 1234567 becomes 1,234,567 for
// en_US. If ICU can't supply a formatter, the plain digits are returned, so the error can still be
// built.
std::string grouped(std::int64_t number, const std::string& localeID) {
    const icu::Locale locale =
        localeID.empty() ? icu::Locale::getDefault() : icu::Locale(localeID.c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(locale, status));
    if (U_FAILURE(status) || !format) {
        return std::to_string(number);
    }
    format->setGroupingUsed(true);
    icu::UnicodeString text;
    format->format(static_cast<int64_t>(number), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace

CloudError::CloudError(Case errorCase, const std::string& description, std::string text,
                       std::int64_t number, CloudLimitPeriod period)
    : Error(description), case_(errorCase), text_(std::move(text)), number_(number),
      period_(period) {}

CloudError CloudError::invalidEndpoint(const std::string& why) {
    return CloudError(Case::invalidEndpoint, "Cloud endpoint is not usable: " + why, why);
}

CloudError CloudError::http(std::int64_t status) {
    return CloudError(Case::http, "Cloud endpoint answered with HTTP " + std::to_string(status), {},
                      status);
}

CloudError CloudError::network(const std::string& description) {
    return CloudError(Case::network, "Cloud request failed: " + description, description);
}

CloudError CloudError::refused(const std::string& category) {
    std::string description = "The cloud model declined to answer";
    // An empty category leaves out the parentheses, and text() is then empty too.
    if (!category.empty()) {
        description += " (" + category + ")";
    }
    return CloudError(Case::refused, description, category);
}

CloudError CloudError::limitReached(std::int64_t tokens, CloudLimitPeriod period,
                                    const std::string& locale) {
    // The payload keeps the raw token count; grouping touches only the message, so the same limit
    // written for two locales compares equal.
    return CloudError(Case::limitReached,
                      "The cloud limit of " + grouped(tokens, locale) + " tokens per " +
                          std::string(rawValue(period)) + " is used up",
                      {}, tokens, period);
}

CloudError CloudError::disabled() {
    return CloudError(Case::disabled, "Cloud AI is turned off");
}

CloudError CloudError::missingAPIKey() {
    return CloudError(Case::missingAPIKey, "No API key is stored for the cloud endpoint");
}

CloudError CloudError::notApproved() {
    return CloudError(Case::notApproved, "The request does not match what was approved");
}

CloudError CloudError::invalidResponse() {
    return CloudError(Case::invalidResponse, "Cloud endpoint returned an unexpected response");
}

CloudError CloudError::missingModel() {
    return CloudError(Case::missingModel, "No model is set for the cloud provider");
}

} // namespace orvane
