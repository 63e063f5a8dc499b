/*
 * Sorts a diagnosis' hypotheses for display and gives each likelihood its badge word and its
 * accent.
 */
#include "OrvaneApp/Views/Health/DiagnosisText.hpp"

#include <algorithm>

namespace orvane {

std::vector<Hypothesis> hypothesesMostLikelyFirst(const std::vector<Hypothesis>& hypotheses) {
    auto sorted = hypotheses;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Hypothesis& a, const Hypothesis& b) {
        // Likely comes first only because the enumerators compare in rising order from unlikely to
        // likely; declaring them in another order would change the list.
        return a.likelihood > b.likelihood;
    });
    return sorted;
}

std::string likelihoodText(Hypothesis::Likelihood likelihood) {
    switch (likelihood) {
    case Hypothesis::Likelihood::likely:
        return "likely";
    case Hypothesis::Likelihood::possible:
        return "possible";
    case Hypothesis::Likelihood::unlikely:
        break;
    }
    return "unlikely";
}

bool isAccented(Hypothesis::Likelihood likelihood) {
    return likelihood == Hypothesis::Likelihood::likely;
}

} // namespace orvane
