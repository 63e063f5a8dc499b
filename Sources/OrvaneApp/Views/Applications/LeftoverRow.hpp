#pragma once
// One item left behind by a removed application: whose it was, what kind of data it is and
// what that means, the risk verdict, the model's reason when there is one, where it lies, its
// size, and the reveal and delete buttons (or the progress of its move).

#include "OrvaneCore/Records/RiskLevel.hpp"

#include <QWidget>
#include <optional>
#include <string>

class QAbstractButton;

namespace orvane {

struct LeftoverRowContent {
    std::string path;
    std::string name;
    std::string relation;
    std::string explanation;
    RiskLevel level = RiskLevel::safe;
    std::string riskLabel;
    std::string riskWhy;
    std::optional<std::string> modelReason;
    // The path as shown ("~" for the home folder).
    std::string location;
    std::optional<std::int64_t> size;
    bool removing = false;
    // Deleting is held back (an action runs, or removing is not possible).
    bool deleteDisabled = false;
    std::string deleteHelp;
};

class LeftoverRow : public QWidget {
    Q_OBJECT

public:
    explicit LeftoverRow(const LeftoverRowContent& content, QWidget* parent = nullptr);

    const LeftoverRowContent& content() const { return content_; }
    // Null while the item moves.
    QAbstractButton* deleteButton() const { return delete_; }
    QAbstractButton* revealButton() const { return reveal_; }

signals:
    void revealRequested();
    void deleteRequested();

private:
    LeftoverRowContent content_;
    QAbstractButton* delete_ = nullptr;
    QAbstractButton* reveal_ = nullptr;
};

} // namespace orvane
