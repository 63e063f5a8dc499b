#include "OrvaneApp/Views/Revealer.hpp"

#include "OrvaneApp/Desktop/FileManagerReveal.hpp"
#include "OrvaneApp/Model/AppModel.hpp"

#include <QPointer>

namespace orvane {

std::function<void(const std::string&)> revealer(AppModel& model, ActionArea area) {
    // The answer of the file manager comes later, perhaps after the model has gone.
    return [model = QPointer<AppModel>(&model), area](const std::string& path) {
        FileManagerReveal([model, area](const std::string& sentence) {
            if (model) {
                model->tell(area, sentence);
            }
        }).reveal(path);
    };
}

} // namespace orvane
