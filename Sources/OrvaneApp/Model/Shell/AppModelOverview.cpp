#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Storage/HomeVolume.hpp"
#include "OrvaneApp/Model/SystemFacts/ProductName.hpp"

namespace orvane {

app::CleanupTotals AppModel::cleanupTotals() const {
    return cleanupTotalsWhere(*this, {});
}

void AppModel::go(AppSection section, std::optional<int> tab) {
    // The request first, so that the section's screen finds it when it shows.
    if (tab) {
        setTabRequest(TabRequest{section, *tab});
    }
    setSection(section);
}

void AppModel::tabRequestTaken() {
    setTabRequest(std::nullopt);
}

const std::optional<std::string>& AppModel::productName() {
    static const std::optional<std::string> name = ProductName::read();
    return name;
}

} // namespace orvane
