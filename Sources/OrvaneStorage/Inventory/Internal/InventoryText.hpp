#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Text rules of the inventory and the ownership graph, through ICU.
namespace orvane::InventoryText {

// A key whose byte order is the order by Unicode scalar values after canonical (NFC)
// normalisation; plain ASCII is its own key.
std::string orderKey(std::string_view text);

// `names` in that order.
void sortNames(std::vector<std::string>& names);

// Splits at every character that is neither a letter nor a number in the Unicode sense;
// empty words dropped.
std::vector<std::string> nameWords(std::string_view text);

// Whether `text` is exactly ten code points, each an upper-case letter or a numeric character
// in the Unicode sense: the form of a signing team's identifier.
bool isSigningTeamPrefix(std::string_view text);

// The user's locale's comparison of texts ignoring letter case (accents still count).
class CaseInsensitiveOrder {
public:
    CaseInsensitiveOrder();
    ~CaseInsensitiveOrder();
    CaseInsensitiveOrder(const CaseInsensitiveOrder&) = delete;
    CaseInsensitiveOrder& operator=(const CaseInsensitiveOrder&) = delete;

    bool less(std::string_view a, std::string_view b) const;

private:
    struct Collation;
    std::unique_ptr<Collation> collation_;
};

} // namespace orvane::InventoryText
