/*
 * Edits the cloud settings in place and mirrors them back from the model. Choices and typing go
 * through `edited` into the model's settings, and the model's change signal runs `refresh`, which
 * copies the stored values into the widgets. The picker and the two setting fields listen to
 * signals that only user actions emit, so `refresh` cannot trigger another write. The API key
 * stays out of the settings: it is held in a string owned by the caller until the save button
 * hands it to the assistant model.
 */
#include "OrvaneApp/Views/Onboarding/CloudForm.hpp"

#include "OrvaneAI/Cloud/CloudProviderDetails.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Onboarding/OnboardingText.hpp"
#include "OrvaneApp/Views/QtText.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace orvane {

using namespace design;
namespace Text = OnboardingText;

// `typedKey` is kept by reference and written at every change of the key field, so the caller's
// string must outlive the form. A key typed earlier is shown again, masked, when the form is
// rebuilt.
CloudForm::CloudForm(AppModel& model, QString& typedKey, QWidget* parent)
    : QWidget(parent), model_(model), typedKey_(typedKey) {
    setObjectName(QStringLiteral("cloudForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* providerRow = new QHBoxLayout;
    providerRow->addWidget(
        new TokenLabel(QString::fromUtf8(Text::providerLabel), uiFont(12), Theme::ink));
    provider_ = new QComboBox;
    provider_->setObjectName(QStringLiteral("provider"));
    provider_->setAccessibleName(QString::fromUtf8(Text::providerLabel));
    for (const CloudProvider provider : allCloudProviders) {
        const auto name = displayName(provider);
        const auto raw = rawValue(provider);
        // Each item shows the display name and carries the raw value as its data. The settings
        // store that raw value and `refresh` looks the item up by it, so both places must convert
        // it the same way.
        provider_->addItem(toQString(name),
                           QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())));
    }
    provider_->setMaximumWidth(320);
    // `activated` is emitted for a user's choice only, not when `refresh` sets the index.
    connect(provider_, &QComboBox::activated, this, [this](int index) {
        const std::string raw = provider_->itemData(index).toString().toStdString();
        // The lambda holds a reference to the local string, so the change must be applied before
        // `edited` returns. The two text fields below rely on the same rule.
        edited([&raw](AppSettings& settings) { settings.cloudProvider = raw; });
    });
    providerRow->addWidget(provider_);
    providerRow->addStretch(1);
    column->addLayout(providerRow);

    server_ = new QLineEdit;
    server_->setObjectName(QStringLiteral("server"));
    server_->setPlaceholderText(QString::fromUtf8(Text::serverPrompt));
    server_->setMaximumWidth(360);
    connect(server_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const std::string value = text.toStdString();
        edited([&value](AppSettings& settings) { settings.cloudEndpoint = value; });
    });
    column->addWidget(server_);

    modelName_ = new QLineEdit;
    modelName_->setObjectName(QStringLiteral("cloudModel"));
    modelName_->setMaximumWidth(360);
    connect(modelName_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const std::string value = text.toStdString();
        edited([&value](AppSettings& settings) { settings.cloudModel = value; });
    });
    column->addWidget(modelName_);

    auto* keyRow = new QHBoxLayout;
    key_ = new QLineEdit(typedKey_);
    key_->setObjectName(QStringLiteral("apiKey"));
    key_->setEchoMode(QLineEdit::Password);
    key_->setMaximumWidth(300);
    keyRow->addWidget(key_);
    save_ = new QuietButton(QString::fromUtf8(Text::saveKey));
    save_->setObjectName(QStringLiteral("saveKey"));
    keyRow->addWidget(save_);
    keyRow->addStretch(1);
    // Unlike the other fields, this one uses `textChanged`, which also reports changes made by
    // code. The clearing after a save must reach `typedKey_` and the button too.
    connect(key_, &QLineEdit::textChanged, this, [this](const QString& text) {
        typedKey_ = text;
        save_->setEnabled(Text::canSaveKey(text.toStdString()));
    });
    connect(save_, &QAbstractButton::clicked, this, [this] {
        // Copied first, because `clear` runs the handler above at once and empties `typedKey_`.
        // With "abc" typed, `entered` keeps "abc" while the field and `typedKey_` become empty.
        const std::string entered = typedKey_.toStdString();
        // Emptied whatever the model did with the key; the key is never shown again.
        key_->clear();
        model_.assistant().saveCloudKey(entered);
    });
    // The field got its text before the handler was connected, so the button's first state is set
    // by hand.
    save_->setEnabled(Text::canSaveKey(typedKey_.toStdString()));
    column->addLayout(keyRow);

    disclosure_ = new TokenLabel({}, uiFont(10), Theme::inkTertiary);
    disclosure_->setObjectName(QStringLiteral("disclosure"));
    disclosure_->setWordWrap(true);
    column->addWidget(disclosure_);

    connect(&model_, &AppModel::settingsDidChange, this, &CloudForm::refresh);
    connect(&model_.assistant(), &AssistantModel::cloudKeyStoredDidChange, this,
            &CloudForm::refresh);
    refresh();
}

void CloudForm::edited(const std::function<void(AppSettings&)>& change) {
    model_.changeSettings(change);
}

// Everything that depends on the provider follows one value worked out here, so the picker, the
// server field, the model prompt and the disclosure cannot disagree.
void CloudForm::refresh() {
    const AppSettings& settings = model_.settings();
    const CloudProvider provider = Text::formProvider(settings.cloudProvider);
    {
        const QSignalBlocker quiet(provider_);
        const auto raw = rawValue(provider);
        // `findData` gives -1 when no item carries the value, which would leave the picker blank;
        // the constructor must therefore add every provider that can come up here.
        provider_->setCurrentIndex(provider_->findData(
            QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()))));
    }
    // Hiding the field does not erase the stored address; it is still filled below and reappears
    // when the custom provider is chosen again.
    server_->setVisible(provider == CloudProvider::custom);
    const QString endpoint = QString::fromStdString(settings.cloudEndpoint);
    // Setting the text moves the cursor to the end and drops the undo history. While the user
    // types in the middle of the address, field and setting already match, so the field is left
    // alone.
    if (server_->text() != endpoint) {
        server_->setText(endpoint);
    }
    const QString modelName = QString::fromStdString(settings.cloudModel);
    if (modelName_->text() != modelName) {
        modelName_->setText(modelName);
    }
    modelName_->setPlaceholderText(QString::fromStdString(Text::modelPrompt(provider)));
    // Only the placeholder tells whether a key is stored; the field's own text is not touched
    // here, so a half-typed key survives a refresh.
    key_->setPlaceholderText(
        QString::fromStdString(Text::keyPrompt(model_.assistant().cloudKeyStored())));
    disclosure_->setText(QString::fromStdString(Text::disclosure(provider)));
}

} // namespace orvane
