#pragma once
// The Access step of onboarding: whether Full Disk Access is granted, the way to the system's
// settings, the choice to be asked folder by folder, and the two permissions asked for later.
// While it is on screen it asks the model to check the grant every 2 seconds (the first check
// at once), also after a grant, so that a withdrawn grant is noticed too.

#include <QWidget>

class QCheckBox;

namespace orvane {

class AppModel;

namespace design {
class StyledButton;
class SymbolView;
class TokenLabel;
} // namespace design

class AccessStep : public QWidget {
    Q_OBJECT

public:
    static constexpr int watchMilliseconds = 2000;

    explicit AccessStep(AppModel& model, QWidget* parent = nullptr);

    design::SymbolView* statusSymbol() const { return symbol_; }
    design::TokenLabel* statusTitle() const { return title_; }
    design::TokenLabel* statusDetail() const { return detail_; }
    design::StyledButton* openButton() const { return open_; }
    QWidget* instructions() const { return instructions_; }
    QCheckBox* askPerFolder() const { return askPerFolder_; }

private:
    void refresh();
    void watch();

    AppModel& model_;
    QWidget* statusRow_;
    design::SymbolView* symbol_ = nullptr;
    design::TokenLabel* title_;
    design::TokenLabel* detail_;
    design::StyledButton* open_;
    QWidget* instructions_;
    QCheckBox* askPerFolder_;
};

} // namespace orvane
