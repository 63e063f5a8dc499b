#pragma once

#include "OrvaneStorage/Rules/RulePack.hpp"

#include <string>
#include <vector>

namespace orvane {

// The built-in rule pack, the rule engine's base pack ahead of every extra pack: four lists
// of rules in a fixed order (secrets and personal data, AI tools, developer tools, general
// locations). Each value is built once, on first use from any thread, and never changed.
namespace DefaultRulePack {

inline constexpr const char* id = "orvane.builtin";

const RulePack& pack();

const std::vector<StorageRule>& protected_(); // "protected" is a keyword
const std::vector<StorageRule>& aiTools();
const std::vector<StorageRule>& developer();
const std::vector<StorageRule>& general();

// A place whose rule's title names a program that does not keep it here: the title the
// place's items get instead. `path` is a rule pattern below the home folder, written with
// "~", that covers exactly the place (wildcards for the names that vary, such as profiles).
// A place that holds more or other than the rule's items also says so in its own `note`,
// which then stands for the rule's notes.
struct PlaceTitle {
    std::string ruleID;
    std::string path;
    std::string title;
    std::string note = {};
};
const std::vector<PlaceTitle>& placeTitles();

// A place inside the folders of a protected rule that holds only what the application fetches
// again (a messenger's media cache, a mail client's copies of attachments): the rule does not
// cover it, so that it can be offered as what it is while the store around it stays
// protected. `pattern` is a rule pattern below the home folder, written with "~".
struct UnprotectedPlace {
    std::string ruleID;
    std::string pattern;
};
const std::vector<UnprotectedPlace>& unprotectedPlaces();
// A place of a rule that another program than the rule's owner keeps: its items are that
// program's, and the rule's owners do not apply to them.
struct PlaceOwner {
    std::string ruleID;
    std::string path;
    std::string ownerName;
};
const std::vector<PlaceOwner>& placeOwners();

} // namespace DefaultRulePack
} // namespace orvane
