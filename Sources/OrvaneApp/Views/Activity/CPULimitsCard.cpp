/*
 * Shows the stored CPU limits as rows and sends edits to the policy model, without changing its
 * own rows when a button is clicked. The model's change signal comes back through the rules_
 * scheduler, which rebuilds the rows. New snapshots and refusals go through use_, which only
 * rewrites the use texts, so frequent measurements do not recreate widgets. The two paths share
 * uses_, whose entries match the model's rules by position.
 */
#include "OrvaneApp/Views/Activity/CPULimitsCard.hpp"

#include "OrvaneApp/Design/Divider.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Activity/PolicyPanelText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

// Two schedulers keep the costly and the cheap update apart. The final rebuildRows() fills the
// card from the rules already stored, for which no signal would come.
CPULimitsCard::CPULimitsCard(AppModel& model, QWidget* parent)
    : Card(QString::fromUtf8(CPULimitsText::title), 22, parent), model_(model),
      rules_(new RefreshScheduler([this] { rebuildRows(); }, this)),
      use_(new RefreshScheduler([this] { refreshUse(); }, this)) {
    setObjectName(QStringLiteral("cpuLimitsCard"));
    content().setSpacing(12);
    auto* explanation = new TokenLabel(QString::fromUtf8(CPULimitsText::explanation), uiFont(11),
                                       Theme::inkSecondary, this);
    explanation->setWordWrap(true);
    content().addWidget(explanation);
    rulesColumn_ = new QVBoxLayout;
    rulesColumn_->setSpacing(8);
    content().addLayout(rulesColumn_);

    auto* add = new QHBoxLayout;
    add->setSpacing(10);
    app_ = new QLineEdit(this);
    app_->setObjectName(QStringLiteral("limitApp"));
    app_->setPlaceholderText(QString::fromUtf8(CPULimitsText::placeholder));
    app_->setMaximumWidth(320);
    add->addWidget(app_, 1);
    percent_ = new QSpinBox(this);
    percent_->setObjectName(QStringLiteral("limitPercent"));
    // The range is set before the value because a spin box clamps setValue() to the range in
    // force, which is 0 to 99 by default.
    percent_->setRange(static_cast<int>(CPULimitsText::stepFrom),
                       static_cast<int>(CPULimitsText::stepTo));
    percent_->setSingleStep(static_cast<int>(CPULimitsText::step));
    percent_->setValue(static_cast<int>(CPULimitsText::initialPercent));
    percent_->setSuffix(QStringLiteral(" %"));
    percent_->setAlignment(Qt::AlignRight);
    percent_->setFont(uiFont(12));
    add->addWidget(percent_);
    set_ = new PrimaryButton(QString::fromUtf8(CPULimitsText::setLimit), this);
    set_->setObjectName(QStringLiteral("setLimit"));
    // The handler below runs only when the text changes, so the state for the still empty field
    // has to be set by hand.
    set_->setEnabled(false);
    connect(app_, &QLineEdit::textChanged, this,
            [this](const QString& text) { set_->setEnabled(canSetCPULimit(text.toStdString())); });
    connect(set_, &QAbstractButton::clicked, this, [this] {
        // The name field empties whether or not the rule was stored; the limit stays.
        const auto app = app_->text().toStdString();
        // The name is copied before this call, since clearing empties the field. Clearing also
        // emits textChanged when there was text, so the button's state is worked out again for an
        // empty name.
        app_->clear();
        model_.policies().setCPULimit(app, percent_->value());
    });
    add->addWidget(set_);
    add->addStretch(1);
    content().addLayout(add);

    rules_->follow(&model_.policies(), &PolicyModel::cpuLimitsDidChange);
    use_->follow(&model_.live(), &LiveModel::snapshotDidChange);
    use_->follow(&model_.policies(), &PolicyModel::cpuLimitRefusalsDidChange);
    rebuildRows();
}

// Replaces all rows with new ones in the model's order. rows_ and uses_ grow together, one entry
// per rule, so the same index means the same rule in both and in cpuLimits().
void CPULimitsCard::rebuildRows() {
    for (auto* row : rows_) {
        // Deleting a row also takes it out of rulesColumn_ and destroys its child labels and
        // button. The pointers in uses_ are dangling from here on, which is why both lists are
        // emptied before anything reads them.
        delete row;
    }
    rows_.clear();
    uses_.clear();
    for (const auto& rule : model_.policies().cpuLimits()) {
        auto* holder = new QWidget(this);
        holder->setObjectName(QString::fromStdString("limit:" + rule.key));
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        line->addWidget(new TokenLabel(QString::fromStdString(rule.app), uiFont(12, QFont::Medium),
                                       Theme::ink, holder));
        line->addWidget(new TokenLabel(QString::fromStdString(cpuLimitText(rule)), uiFont(12),
                                       Theme::inkSecondary, holder));
        line->addStretch(1);
        auto* use = new TokenLabel(QString(), uiFont(11), Theme::inkTertiary, holder);
        use->setObjectName(QStringLiteral("limitUse"));
        line->addWidget(use);
        auto* remove = new QuietButton(QString::fromUtf8(CPULimitsText::remove), holder);
        remove->setObjectName(QStringLiteral("removeLimit"));
        // The name is captured by value: the click comes long after this loop, when the reference
        // to the rule may no longer be valid.
        connect(remove, &QAbstractButton::clicked, this,
                [this, app = rule.app] { model_.policies().removeCPULimit(app); });
        line->addWidget(remove);
        column->addLayout(line);
        column->addWidget(new Divider(Qt::Horizontal, holder));
        rulesColumn_->addWidget(holder);
        rows_.push_back(holder);
        uses_.push_back(use);
    }
    // The use labels were created empty and get their first text here instead of waiting for the
    // next snapshot.
    refreshUse();
}

// Pairs labels and rules by index and leaves the widgets in place. A snapshot can arrive after the
// rules changed but before the rows were rebuilt, so the loop stops at the shorter list: with two
// labels and three rules it writes two texts, and the third waits for rebuildRows().
void CPULimitsCard::refreshUse() {
    const auto& rules = model_.policies().cpuLimits();
    const auto& processes = model_.live().snapshot().processes;
    for (std::size_t index = 0; index < uses_.size() && index < rules.size(); ++index) {
        const auto& refusals = model_.policies().cpuLimitRefusals();
        // Refusals are looked up by the rule's key, not its position. A rule without one passes an
        // empty optional to the text function.
        const auto refusal = refusals.find(rules[index].key);
        uses_[index]->setText(QString::fromStdString(cpuLimitUseText(
            rules[index], processes,
            refusal == refusals.end() ? std::nullopt : std::optional(refusal->second))));
    }
}

} // namespace orvane
