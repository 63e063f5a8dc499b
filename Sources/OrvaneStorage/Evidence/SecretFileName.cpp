/*
 * Decides by category first and by lower-cased name second, without reading the file; the
 * credentials category settles the answer whatever the name is.
 */
#include "OrvaneStorage/Evidence/SecretFileName.hpp"

#include "OrvaneCore/Text/LetterCase.hpp"

#include <string>

namespace orvane {

bool mayHoldSecret(std::string_view name, DataCategory category) {
    if (category == DataCategory::credentials) {
        return true;
    }
    const std::string lower = lowercased(name);
    return lower.starts_with(".env") || lower.starts_with("id_") || lower.ends_with(".pem") ||
           lower.ends_with(".key") || lower == ".netrc" || lower.starts_with("credentials");
}

} // namespace orvane
