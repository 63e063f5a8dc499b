#pragma once
// The cloud form of the onboarding's AI step: provider, server address (custom provider
// only), model, the API key with "Save key", and what leaves the computer. The picker and the
// text fields write the model's settings at every edit; the key goes only to the model's
// keyring store and the field is emptied after saving. The typed key lives in `typedKey`, which
// the onboarding view keeps while the user moves between steps.

#include "OrvaneCore/Records/AppSettings.hpp"

#include <QWidget>
#include <functional>

class QComboBox;
class QLineEdit;

namespace orvane {

class AppModel;

namespace design {
class StyledButton;
class TokenLabel;
} // namespace design

class CloudForm : public QWidget {
    Q_OBJECT

public:
    CloudForm(AppModel& model, QString& typedKey, QWidget* parent = nullptr);

    QComboBox* providerPicker() const { return provider_; }
    QLineEdit* serverField() const { return server_; }
    QLineEdit* modelField() const { return modelName_; }
    QLineEdit* keyField() const { return key_; }
    design::StyledButton* saveButton() const { return save_; }
    design::TokenLabel* disclosureLabel() const { return disclosure_; }

private:
    void refresh();
    void edited(const std::function<void(AppSettings&)>& change);

    AppModel& model_;
    QString& typedKey_;
    QComboBox* provider_;
    QLineEdit* server_;
    QLineEdit* modelName_;
    QLineEdit* key_;
    design::StyledButton* save_;
    design::TokenLabel* disclosure_;
};

} // namespace orvane
