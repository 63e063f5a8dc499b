/*
 * Appends wordy age to a verb; bounds are tested in rising order, so each branch needs only its
 * upper limit: 7 gives " this week", 8 " weeks ago".
 */
#include "OrvaneStorage/Evidence/AgePhrase.hpp"

namespace orvane {

std::string agePhrase(int days, std::string_view verb) {
    std::string_view ending = " over a year ago";
    if (days <= 1) {
        ending = " today or yesterday";
    } else if (days <= 7) {
        ending = " this week";
    } else if (days <= 30) {
        ending = " weeks ago";
    } else if (days <= 180) {
        ending = " months ago";
    } else if (days <= 365) {
        ending = " more than half a year ago";
    }
    std::string phrase(verb);
    phrase += ending;
    return phrase;
}

} // namespace orvane
