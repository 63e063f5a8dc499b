#include "OrvaneApp/Views/Revealer.hpp"

#include "OrvaneApp/Desktop/FileManagerReveal.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"

#include <QPointer>

namespace orvane {

RevealWith fileManagerReveal() {
    return [](const std::string& path, RevealTold told) {
        FileManagerReveal(std::move(told)).reveal(path);
    };
}

std::function<void(const std::string&)> revealer(AppModel& model, ActionArea area) {
    // The answer of the file manager comes later, perhaps after the model has gone.
    return [model = QPointer<AppModel>(&model), area](const std::string& path) {
        fileManagerReveal()(path, [model, area](const std::string& sentence) {
            if (model) {
                model->outcomes().tellProblem(area, sentence);
            }
        });
    };
}

} // namespace orvane
