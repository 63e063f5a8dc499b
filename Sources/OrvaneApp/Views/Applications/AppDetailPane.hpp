#pragma once
// The right-hand side of the Installed tab: what the selected application is, its facts and
// delete button, problems of an earlier removal, its nested helpers, and the data it keeps
// elsewhere with how sure Kestrin is of each item. Rebuilt only when what it shows changes, so
// that an opened disclosure stays open while unrelated model values change.

#include "OrvaneStorage/Inventory/AppDescription.hpp"
#include "OrvaneStorage/Inventory/InstalledApp.hpp"
#include "OrvaneStorage/Inventory/OwnershipGraph.hpp"
#include "OrvaneStorage/Service/AppDependencies.hpp"

#include <QWidget>
#include <map>
#include <optional>
#include <set>
#include <string>

class QAbstractButton;
class QVBoxLayout;

namespace orvane {

// Everything the pane shows, taken from the screen's state and the model.
struct AppDetailInputs {
    std::optional<InstalledApp> selected;
    std::optional<AppDescription> description;
    std::optional<AppDependencies> deps;
    bool loadingDeps = false;
    bool removing = false;
    bool quitting = false;
    bool working = false;
    std::optional<std::int64_t> measuredBytes;
    // The problem lines of the selected application.
    std::vector<std::string> problems;
    // The names of the applications sharing each shared item, by the item's path.
    std::map<std::string, std::string> sharedNames;
    std::string home;
    // Why deleting is not possible at all now; none when it is.
    std::optional<std::string> deleteUnavailable;

    friend bool operator==(const AppDetailInputs&, const AppDetailInputs&) = default;
};

class AppDetailPane : public QWidget {
    Q_OBJECT

public:
    explicit AppDetailPane(QWidget* parent = nullptr);

    void show(const AppDetailInputs& inputs);

    // The delete button, null while none is shown.
    QAbstractButton* deleteButton() const { return deleteButton_; }

signals:
    void deleteRequested();

private:
    QWidget* descriptionCard(const AppDetailInputs& inputs, const AppDescription& description);
    QWidget* factsCard(const AppDetailInputs& inputs);
    QWidget* dataCard(const AppDetailInputs& inputs);

    std::optional<AppDetailInputs> shown_;
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
    QAbstractButton* deleteButton_ = nullptr;
};

} // namespace orvane
