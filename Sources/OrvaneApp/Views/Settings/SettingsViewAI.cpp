// The AI, Local model and Cloud model cards of the Settings screen.

#include "OrvaneAI/Cloud/CloudProviderDetails.hpp"
#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/AIEngine/EngineChooser.hpp"
#include "OrvaneApp/Views/AIEngine/EngineChooserText.hpp"
#include "OrvaneApp/Views/AIEngine/ModelInstallRow.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/SegmentedPicker.hpp"
#include "OrvaneApp/Views/Settings/SettingsRows.hpp"
#include "OrvaneApp/Views/Settings/SettingsView.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace orvane {

using namespace design;
namespace Text = SettingsText;

namespace {

QWidget* labelledRow(const char* label, QWidget* control) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* name = new TokenLabel(toQString(label), uiFont(13), Theme::ink);
    name->setFixedWidth(80);
    layout->addWidget(name);
    // A text field takes the card's width up to its own maximum; other controls keep theirs.
    layout->addWidget(control, qobject_cast<QLineEdit*>(control) != nullptr ? 3 : 0);
    layout->addStretch(1);
    control->setAccessibleName(toQString(label));
    return row;
}

} // namespace

void SettingsView::buildAI() {
    Card* ai = addCard(Text::aiTitle);
    ai->setProperty("identity", QStringLiteral("settings-ai"));
    ai->content().addWidget(new EngineRow(model_, AITask::decisions,
                                          toQString(EngineChooserText::decisionsTitle),
                                          toQString(EngineChooserText::decisionsDetail)));
    ai->content().addWidget(hint(toQString(Text::aiNote)));

    Card* local = addCard(Text::localModelTitle);
    local->content().addWidget(new ModelInstallRow(model_));
}

void SettingsView::buildCloud() {
    Card* card = addCard(Text::cloudTitle);
    card->setProperty("identity", QStringLiteral("settings-cloud"));
    auto& content = card->content();

    provider_ = new QComboBox;
    provider_->setObjectName(QStringLiteral("cloudProvider"));
    for (const CloudProvider provider : allCloudProviders) {
        provider_->addItem(toQString(displayName(provider)), toQString(rawValue(provider)));
    }
    provider_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(provider_, &QComboBox::activated, this, [this](int index) {
        const std::string raw = provider_->itemData(index).toString().toStdString();
        edit([&raw](AppSettings& s) { s.cloudProvider = raw; });
    });
    auto* providerRow = new QHBoxLayout;
    providerRow->addWidget(labelledRow(Text::provider, provider_));
    providerRow->addStretch(1);
    content.addLayout(providerRow);

    endpoint_ = new QLineEdit;
    endpoint_->setObjectName(QStringLiteral("cloudEndpoint"));
    endpoint_->setPlaceholderText(toQString(Text::endpointPlaceholder));
    endpoint_->setMaximumWidth(360);
    connect(endpoint_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const std::string value = typed.toStdString();
        edit([&value](AppSettings& s) { s.cloudEndpoint = value; });
    });
    endpointRow_ = labelledRow(Text::endpoint, endpoint_);
    content.addWidget(endpointRow_);

    cloudModel_ = new QLineEdit;
    cloudModel_->setObjectName(QStringLiteral("cloudModel"));
    cloudModel_->setMaximumWidth(360);
    connect(cloudModel_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const std::string value = typed.toStdString();
        edit([&value](AppSettings& s) { s.cloudModel = value; });
    });
    content.addWidget(labelledRow(Text::model, cloudModel_));
    cloudHint_ = hint({});
    cloudHint_->setObjectName(QStringLiteral("cloudHint"));
    content.addWidget(cloudHint_);

    auto* keyControls = new QWidget;
    auto* keyRow = new QHBoxLayout(keyControls);
    keyRow->setContentsMargins(0, 0, 0, 0);
    cloudKey_ = new QLineEdit;
    cloudKey_->setObjectName(QStringLiteral("cloudKey"));
    cloudKey_->setEchoMode(QLineEdit::Password);
    cloudKey_->setMaximumWidth(260);
    keyRow->addWidget(cloudKey_);
    saveKey_ = new QPushButton(toQString(Text::save));
    saveKey_->setObjectName(QStringLiteral("saveKey"));
    saveKey_->setEnabled(false);
    keyRow->addWidget(saveKey_);
    removeKey_ = new QPushButton(toQString(Text::remove));
    removeKey_->setObjectName(QStringLiteral("removeKey"));
    keyRow->addWidget(removeKey_);
    keyRow->addStretch(1);
    // A key of blanks is refused: handed over, it would remove the stored key instead.
    connect(cloudKey_, &QLineEdit::textChanged, this,
            [this](const QString& typed) { saveKey_->setEnabled(!typed.trimmed().isEmpty()); });
    connect(saveKey_, &QAbstractButton::clicked, this, [this] {
        const std::string key = cloudKey_->text().toStdString();
        cloudKey_->clear();
        model_.assistant().saveCloudKey(key);
    });
    connect(removeKey_, &QAbstractButton::clicked, this,
            [this] { model_.assistant().saveCloudKey(std::nullopt); });
    content.addWidget(labelledRow(Text::apiKey, keyControls));

    auto* limitRow = new QHBoxLayout;
    limitRow->addWidget(new TokenLabel(toQString(Text::tokenLimit), uiFont(13), Theme::ink));
    limitRow->addStretch(1);
    tokenLimit_ = new QComboBox;
    tokenLimit_->setObjectName(QStringLiteral("tokenLimit"));
    tokenLimit_->setAccessibleName(toQString(Text::tokenLimit));
    tokenLimit_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(tokenLimit_, &QComboBox::activated, this, [this](int index) {
        const auto limit = tokenLimit_->itemData(index).toLongLong();
        edit([limit](AppSettings& s) { s.cloudTokenLimit = limit; });
    });
    limitRow->addWidget(tokenLimit_);
    period_ = new SegmentedPicker(QStringLiteral("Per"),
                                  {toQString(Text::perDay), toQString(Text::perMonth)});
    period_->setObjectName(QStringLiteral("limitPeriod"));
    connect(period_, &SegmentedPicker::chosen, this, [this](int index) {
        const auto period = index == 0 ? CloudLimitPeriod::day : CloudLimitPeriod::month;
        edit([period](AppSettings& s) { s.cloudLimitPeriod = period; });
    });
    limitRow->addWidget(period_);
    content.addLayout(limitRow);
    usageLine_ = hint({});
    usageLine_->setObjectName(QStringLiteral("usageLine"));
    content.addWidget(usageLine_);
    content.addWidget(hint(toQString(Text::cloudNotice)));
}

void SettingsView::refreshCloud() {
    const AppSettings& settings = model_.settings();
    const CloudProvider provider = Text::currentProvider(settings.cloudProvider);
    {
        const QSignalBlocker quiet(provider_);
        provider_->setCurrentIndex(
            provider_->findData(QString::fromStdString(settings.cloudProvider)));
    }
    endpointRow_->setVisible(provider == CloudProvider::custom);
    if (endpoint_->text() != QString::fromStdString(settings.cloudEndpoint)) {
        endpoint_->setText(QString::fromStdString(settings.cloudEndpoint));
    }
    if (cloudModel_->text() != QString::fromStdString(settings.cloudModel)) {
        cloudModel_->setText(QString::fromStdString(settings.cloudModel));
    }
    cloudModel_->setPlaceholderText(QString::fromStdString(Text::modelPlaceholder(provider)));
    cloudHint_->setText(QString::fromStdString(Text::cloudHint(provider)));
    cloudKey_->setPlaceholderText(
        QString::fromStdString(Text::keyPlaceholder(model_.assistant().cloudKeyStored())));
    removeKey_->setVisible(model_.assistant().cloudKeyStored());
    {
        const QSignalBlocker quiet(tokenLimit_);
        tokenLimit_->clear();
        for (const auto& [limit, label] : Text::tokenLimitRows(settings.cloudTokenLimit)) {
            tokenLimit_->addItem(QString::fromStdString(label), static_cast<qlonglong>(limit));
            if (limit == settings.cloudTokenLimit) {
                tokenLimit_->setCurrentIndex(tokenLimit_->count() - 1);
            }
        }
    }
    period_->setCurrent(settings.cloudLimitPeriod == CloudLimitPeriod::day ? 0 : 1);
    period_->setEnabled(settings.cloudTokenLimit != 0);
    usageLine_->setText(QString::fromStdString(
        Text::cloudUsageLine(model_.assistant().cloudTokensUsed(), settings.cloudTokenLimit,
                             settings.cloudLimitPeriod)));
}

} // namespace orvane
