/*
 * Builds the tab as a column of cards and keeps them in step with the model. One scheduler
 * rebuilds the policy rows when the active policies change; the other refreshes the profile card,
 * the suggestions and the limits text after a change of settings, snapshot or protection. User
 * actions go the other way, from buttons and the picker into the model, and the click handlers
 * here leave the redrawing to the model's signals. shown_ and reviewable_ record what the
 * suggestion rows display, so an unchanged result keeps the rows and each row's index stays valid
 * for review().
 */
#include "OrvaneApp/Views/Activity/PolicyPanel.hpp"

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/Divider.hpp"
#include "OrvaneApp/Design/EvidenceList.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/Page.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Activity/CPULimitsCard.hpp"
#include "OrvaneApp/Views/Activity/PolicyPanelText.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneApp/Views/SegmentedPicker.hpp"
#include "OrvaneMetrics/Policies/PerformanceProfile.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

using namespace design;

namespace {

constexpr double cardPadding = 22;

// The picker's segments: the built-in profiles in their order, then the custom one.
std::vector<PerformanceProfileID> profileChoices() {
    // The position in this list is the picker's index, so buildProfileCard() has to add its labels
    // in the same order. With n built-in profiles, index n means custom.
    std::vector<PerformanceProfileID> ids;
    for (const auto& profile : PerformanceProfile::allBuiltIn()) {
        ids.push_back(profile.id);
    }
    ids.push_back(PerformanceProfileID::custom);
    return ids;
}

// What the panel says it cannot limit, as the session can or cannot tell the app in front.
const char* limitsTextFor(const ProtectionContext& protection) {
    return protection.frontmostKnowable ? PolicyPanelText::limitsText
                                        : PolicyPanelText::limitsTextWithoutFront;
}

TokenLabel* wrapped(const QString& text, const QFont& font, DynamicColour colour, QWidget* parent) {
    auto* label = new TokenLabel(text, font, colour, parent);
    label->setWordWrap(true);
    // The card's content is leading-aligned; a text that wraps takes the card's whole width.
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

// Empties a holder of rebuilt rows.
void clear(QWidget& holder) {
    // Takes direct children only: deleting a row deletes its descendants too, and a recursive list
    // would delete those a second time. The holder's layout is not a QWidget, so it survives to
    // take the new rows, and deleted widgets drop out of it by themselves.
    qDeleteAll(holder.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

// Makes the lasting container for rows that come and go. The code that fills it calls layout()
// without a check, so the holder gets its layout here, before any row.
QWidget* rowsHolder(Card& card) {
    auto* holder = new QWidget(&card);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    card.content().addWidget(holder);
    return holder;
}

void addEmptyNotice(QWidget& holder, const char* title, const char* message) {
    NoticeView::Content content;
    content.kind = NoticeKind::empty;
    content.title = QString::fromUtf8(title);
    content.message = QString::fromUtf8(message);
    auto* notice = new NoticeView(std::move(content), &holder);
    notice->setObjectName(QStringLiteral("emptyNotice"));
    holder.layout()->addWidget(notice);
}

} // namespace

PolicyPanel::PolicyPanel(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      policiesRefresh_(new RefreshScheduler([this] { rebuildPolicies(); }, this)),
      profileRefresh_(new RefreshScheduler(
          [this] {
              refreshProfile();
              refreshSuggestions();
              refreshLimitsText();
          },
          this)) {
    setObjectName(QStringLiteral("policyPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Page::sectionSpacing);

    limits_ = new CPULimitsCard(model_, this);
    column->addWidget(limits_);

    policies_ = new Card(QString::fromUtf8(PolicyPanelText::policiesTitle), cardPadding, this);
    policies_->setObjectName(QStringLiteral("policiesCard"));
    revertAll_ = new QuietButton(QString::fromUtf8(PolicyPanelText::revertAll));
    revertAll_->setObjectName(QStringLiteral("revertAll"));
    connect(revertAll_, &QAbstractButton::clicked, this, [this] { model_.policies().revertAll(); });
    policies_->setTrailing(revertAll_);
    policyRows_ = rowsHolder(*policies_);
    column->addWidget(policies_);

    buildProfileCard();
    column->addWidget(profile_);

    suggestions_ =
        new Card(QString::fromUtf8(PolicyPanelText::suggestionsTitle), cardPadding, this);
    suggestions_->setObjectName(QStringLiteral("suggestionsCard"));
    suggestionRows_ = rowsHolder(*suggestions_);
    column->addWidget(suggestions_);

    auto* limitsCard = new Card(QString::fromUtf8(PolicyPanelText::limitsTitle), cardPadding, this);
    limitsCard->setObjectName(QStringLiteral("limitsExplanation"));
    limitsText_ =
        wrapped(QString::fromUtf8(limitsTextFor(model_.policies().protection())), uiFont(12),
                Theme::inkSecondary, limitsCard);
    limitsText_->setObjectName(QStringLiteral("limitsText"));
    limitsCard->content().addWidget(limitsText_);
    column->addWidget(limitsCard);

    // Signals are followed only now because the callbacks use widgets built above. The direct
    // calls below do the first fill, which would otherwise wait for a signal; the limits text
    // needs none, as its label was created with the current wording.
    policiesRefresh_->follow(&model_.policies(), &PolicyModel::activePoliciesDidChange);
    profileRefresh_->follow(&model_, &AppModel::settingsDidChange);
    profileRefresh_->follow(&model_.live(), &LiveModel::snapshotDidChange);
    profileRefresh_->follow(&model_.policies(), &PolicyModel::protectionDidChange);
    rebuildPolicies();
    refreshProfile();
    refreshSuggestions();
}

PolicyPanel::~PolicyPanel() = default;

QDialog* PolicyPanel::suggestionDialog() const {
    return dialog_.data();
}

void PolicyPanel::buildProfileCard() {
    profile_ = new Card(QString(), cardPadding, this);
    profile_->setObjectName(QStringLiteral("profileCard"));
    profile_->content().setSpacing(10);
    std::vector<QString> labels;
    for (const auto& profile : PerformanceProfile::allBuiltIn()) {
        labels.push_back(QString::fromStdString(profile.name));
    }
    labels.push_back(QString::fromUtf8(PolicyPanelText::custom));
    picker_ = new SegmentedPicker(QStringLiteral("Profile"), labels, profile_);
    picker_->setObjectName(QStringLiteral("profilePicker"));
    connect(picker_, &SegmentedPicker::chosen, this, [this](int index) {
        const auto ids = profileChoices();
        const auto chosen = ids[static_cast<std::size_t>(index)];
        // Choosing the profile that is already active ends here, without a settings change.
        // Otherwise the heading, picker and summary catch up in refreshProfile() once
        // settingsDidChange arrives.
        if (model_.settings().activeProfile == chosen) {
            return;
        }
        model_.changeSettings([chosen](AppSettings& settings) { settings.activeProfile = chosen; });
    });
    profile_->content().addWidget(picker_, 0, Qt::AlignLeft);
    summary_ = wrapped(QString(), uiFont(12), Theme::inkSecondary, profile_);
    summary_->setObjectName(QStringLiteral("profileSummary"));
    profile_->content().addWidget(summary_);
    profile_->content().addWidget(wrapped(QString::fromUtf8(PolicyPanelText::profileNote),
                                          uiFont(11), Theme::inkTertiary, profile_));
}

// Replaces all the rows instead of matching old ones against new. An empty list puts a notice into
// the same holder, which the next rebuild clears like any row.
void PolicyPanel::rebuildPolicies() {
    clear(*policyRows_);
    const auto& policies = model_.policies().activePolicies();
    revertAll_->setEnabled(!policies.empty());
    if (policies.empty()) {
        addEmptyNotice(*policyRows_, PolicyPanelText::nothingLimited,
                       PolicyPanelText::nothingLimitedMessage);
        return;
    }
    for (const auto& policy : policies) {
        auto* row = new QWidget(policyRows_);
        row->setObjectName(QString::fromStdString("policy:" + policy.id()));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(new TokenLabel(QString::fromStdString(policy.name),
                                        uiFont(13, QFont::Medium), Theme::ink, row));
        auto* detail = new TokenLabel(QString::fromStdString(policyRowLine(policy)), uiFont(11),
                                      Theme::inkSecondary, row);
        detail->setObjectName(QStringLiteral("policyLine"));
        texts->addWidget(detail);
        line->addLayout(texts);
        line->addStretch(1);
        // Goes with the \"Forget\" label that policyRowButton() gives the same kind: removing the
        // row does not bring the old nice value back.
        if (policy.kind == PolicyKind::nice) {
            line->addWidget(new TokenLabel(QString::fromUtf8(PolicyPanelText::niceNote), uiFont(10),
                                           Theme::inkTertiary, row));
        }
        auto* remove = new QuietButton(toQString(policyRowButton(policy)), row);
        remove->setObjectName(QStringLiteral("clearPolicy"));
        // Captures a copy of the policy: the loop's reference points into the model's list, which
        // may have changed by the time of the click.
        connect(remove, &QAbstractButton::clicked, this,
                [this, policy] { model_.policies().clear(policy); });
        line->addWidget(remove);
        policyRows_->layout()->addWidget(row);
    }
}

void PolicyPanel::refreshProfile() {
    const auto id = model_.settings().activeProfile;
    const auto profile = PerformanceProfile::builtIn(id);
    profile_->titleLabel()->setText(QString::fromUtf8(PolicyPanelText::profilePrefix) +
                                    QString::fromStdString(profile.name));
    const auto ids = profileChoices();
    const auto at = std::find(ids.begin(), ids.end(), id);
    // An id without a segment leaves the picker where it was. Otherwise the offset from the start
    // is the segment's index, so the second id gives 1.
    if (at != ids.end()) {
        picker_->setCurrent(static_cast<int>(at - ids.begin()));
    }
    summary_->setText(QString::fromStdString(profile.summary));
}

void PolicyPanel::refreshLimitsText() {
    const QString text = QString::fromUtf8(limitsTextFor(model_.policies().protection()));
    // This runs after snapshots too, so the label is touched only when the wording differs, that
    // is when frontmostKnowable has flipped.
    if (limitsText_->text() != text) {
        limitsText_->setText(text);
    }
}

void PolicyPanel::refreshSuggestions() {
    const auto& snapshot = model_.live().snapshot();
    auto suggestions = PerformanceProfile::builtIn(model_.settings().activeProfile)
                           .suggestions(snapshot, model_.policies().protection());
    // One flag per suggestion, at the same index: whether suggestionProcess() finds a process to
    // act on. The flags are compared along with the suggestions because they also depend on the
    // process list, so an equal suggestion can gain or lose its button.
    std::vector<bool> reviewable;
    for (const auto& suggestion : suggestions) {
        reviewable.push_back(suggestionProcess(suggestion, snapshot.processes).has_value());
    }
    // The same suggestions with the same buttons: the rows stay as they are.
    if (suggestions == shown_ && reviewable == reviewable_ &&
        !suggestionRows_->findChildren<QWidget*>().isEmpty()) {
        return;
    }
    // Both vectors are replaced only here, together with the rows, so the index a button captures
    // refers to the entry its row displays.
    shown_ = std::move(suggestions);
    reviewable_ = std::move(reviewable);
    clear(*suggestionRows_);
    if (shown_.empty()) {
        addEmptyNotice(*suggestionRows_, PolicyPanelText::noSuggestions,
                       PolicyPanelText::noSuggestionsMessage);
        return;
    }
    for (std::size_t index = 0; index < shown_.size(); ++index) {
        const auto& suggestion = shown_[index];
        auto* row = new QWidget(suggestionRows_);
        row->setObjectName(QString::fromStdString("suggestion:" + suggestion.id()));
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(new TokenLabel(QString::fromStdString(suggestion.title),
                                        uiFont(13, QFont::Medium), Theme::ink, row));
        texts->addWidget(wrapped(QString::fromStdString(suggestion.reason), uiFont(12),
                                 Theme::inkSecondary, row));
        texts->addWidget(new EvidenceList(suggestion.evidence, row));
        line->addLayout(texts, 1);
        if (reviewable_[index]) {
            auto* review = new QuietButton(QString::fromUtf8(PolicyPanelText::review), row);
            review->setObjectName(QStringLiteral("review"));
            // The local button hides the method of the same name, hence the qualified call.
            connect(review, &QAbstractButton::clicked, this,
                    [this, index] { PolicyPanel::review(index); });
            line->addWidget(review, 0, Qt::AlignTop);
        }
        column->addLayout(line);
        column->addWidget(new Divider(Qt::Horizontal, row));
        suggestionRows_->layout()->addWidget(row);
    }
}

void PolicyPanel::review(std::size_t index) {
    // One confirmation at a time: a call while a dialog is open does nothing. The index is checked
    // because the method is public and can be called without a row's button.
    if (dialog_ || index >= shown_.size()) {
        return;
    }
    // Looks the process up again, since the latest snapshot may be newer than the rows. If the
    // target is gone, no dialog opens.
    const auto process = suggestionProcess(shown_[index], model_.live().snapshot().processes);
    if (!process) {
        return;
    }
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("suggestionDialog"));
    const QString title = QString::fromStdString(suggestionDialogTitle(*process));
    dialog->setWindowTitle(title);
    dialog->setFixedWidth(460);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    auto* heading = wrapped(title, uiFont(16, QFont::DemiBold), Theme::ink, dialog);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    column->addWidget(heading);
    column->addWidget(wrapped(QString::fromUtf8(PolicyPanelText::dialogMessage), uiFont(12),
                              Theme::inkSecondary, dialog));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto* cancel = new QuietButton(QString::fromUtf8(PolicyPanelText::cancel), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* lower = new PrimaryButton(QString::fromUtf8(PolicyPanelText::lowerPriority), dialog);
    lower->setObjectName(QStringLiteral("lowerPriority"));
    // The sample is copied into the handler because open() returns at once and process is a local
    // of this method. The policy is thus requested for the process named in the title, even if
    // newer snapshots arrive while the dialog is open.
    connect(lower, &QAbstractButton::clicked, dialog, [this, dialog, sample = *process] {
        model_.policies().applyPolicy(PolicyKind::background, sample, 0.5, false);
        dialog->accept();
    });
    buttons->addWidget(lower);
    column->addLayout(buttons);
    // finished follows accept() and reject() alike, so either way the next review can open. The
    // dialog is still emitting its signal at this point, so its deletion is left to the event
    // loop.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        dialog_ = nullptr;
        dialog->deleteLater();
    });
    // Set before open(), so the guard at the top and suggestionDialog() know of the dialog as soon
    // as it shows. The QPointer also turns null if the dialog is destroyed without finishing.
    dialog_ = dialog;
    dialog->open();
}

} // namespace orvane
