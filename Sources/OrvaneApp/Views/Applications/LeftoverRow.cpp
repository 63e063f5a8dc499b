/*
 * Builds one row completely in its constructor from a content value: text lines on the left, which
 * take the spare width, and the size with the actions on the right. There are no setters, so a
 * changed state is shown by making a new row. The `removing` flag chooses between two forms, one
 * with the reveal and delete buttons and one faded with a busy label. Clicks leave as signals that
 * carry no path, so whoever creates the row ties them to the item.
 */
#include "OrvaneApp/Views/Applications/LeftoverRow.hpp"

#include "OrvaneApp/Design/Badge.hpp"
#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/DimmingFade.hpp"
#include "OrvaneApp/Design/ElidedLabel.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Views/Applications/ApplicationsText.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

constexpr double removingOpacity = design::DimmingFade::dimmedOpacity;

// The return after the switch catches a value outside the three named tones, which then gets the
// warning colour rather than a calmer one.
DynamicColour toneColour(RiskTone tone) {
    switch (tone) {
    case RiskTone::good:
        return Theme::good;
    case RiskTone::info:
        return Theme::info;
    case RiskTone::warn:
        return Theme::warn;
    }
    return Theme::warn;
}

TokenLabel* wrapped(const QString& text, const QFont& font, DynamicColour colour) {
    auto* label = new TokenLabel(text, font, colour);
    label->setWordWrap(true);
    // Takes the column's width and the height its lines need there: a policy set after the
    // wrap must keep asking the height for the width, or the row is laid out for the width
    // the label would choose by itself, a narrow column with its lines cut or spaced apart.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

// Gives the widget an opacity effect of its own, since Qt allows an effect to be installed on one
// widget only and the widget then owns it. The effect covers the children too, so fading the
// description dims all its lines at once.
void fade(QWidget* widget) {
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(removingOpacity);
    widget->setGraphicsEffect(effect);
}

} // namespace

// Keeps a copy of the content, so the row does not depend on the caller's value living on.
LeftoverRow::LeftoverRow(const LeftoverRowContent& content, QWidget* parent)
    : QWidget(parent), content_(content) {
    setObjectName(QStringLiteral("leftoverRow"));
    setAccessibleName(toQString(content.name + ", " + content.relation));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);

    auto* description = new QWidget(this);
    auto* lines = new QVBoxLayout(description);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(new ElidedLabel(toQString(content.name), uiFont(12, QFont::Medium), Theme::ink,
                                    Qt::ElideRight));
    head->addWidget(new Badge(toQString(content.relation), Theme::inkSecondary));
    // The badge and the verdict line below both follow the risk level but through separate rules,
    // so a change to one colour choice does not carry over to the other.
    auto* risk = new Badge(toQString(content.riskLabel), toneColour(riskBadgeTone(content.level)));
    risk->setObjectName(QStringLiteral("riskBadge"));
    head->addWidget(risk);
    head->addStretch(1);
    lines->addLayout(head);
    lines->addWidget(wrapped(toQString(content.explanation), uiFont(11), Theme::inkSecondary));
    auto* verdict = wrapped(toQString(verdictLine(content.riskLabel, content.riskWhy)),
                            uiFont(11, QFont::Medium),
                            verdictLineWarns(content.level) ? Theme::warn : Theme::inkSecondary);
    verdict->setObjectName(QStringLiteral("verdictLine"));
    lines->addWidget(verdict);
    // The line exists only when modelReasonLine returns a text; otherwise no label is added and no
    // gap is left in the column.
    if (const auto reason = modelReasonLine(content.modelReason)) {
        auto* ai = wrapped(toQString(*reason), uiFont(11), Theme::inkSecondary);
        ai->setObjectName(QStringLiteral("modelReason"));
        lines->addWidget(ai);
    }
    auto* location = new ElidedLabel(toQString(content.location), uiFont(11), Theme::inkTertiary);
    location->setObjectName(QStringLiteral("leftoverLocation"));
    lines->addWidget(location);
    row->addWidget(description, 1);
    row->addSpacing(8);

    auto* actions = new QVBoxLayout;
    actions->setSpacing(4);
    // An absent size and a size of zero are different things here: no value gives the "not
    // scanned" text in the paler ink, while 0 is formatted as a real size in normal ink. A
    // negative value is raised to 0 first, so -5 reads the same as 0.
    auto* size = new TokenLabel(
        content.size ? toQString(Format::bytes(std::max<std::int64_t>(*content.size, 0)))
                     : toQString(ApplicationsText::notScanned),
        uiFont(13, QFont::Medium), content.size ? Theme::ink : Theme::inkTertiary);
    size->setObjectName(QStringLiteral("leftoverSize"));
    actions->addWidget(size, 0, Qt::AlignRight);
    // The description and the size are faded separately, and the busy label is left out, so that
    // the progress stays at full strength beside the dimmed text.
    if (content.removing) {
        fade(description);
        fade(size);
        auto* busy = new BusyLabel(QString::fromUtf8(ApplicationsText::movingToQuarantine));
        busy->setObjectName(QStringLiteral("leftoverBusy"));
        actions->addWidget(busy, 0, Qt::AlignRight);
        // While it moves the row takes no clicks.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(6);
        auto* reveal = new QuietButton(QString());
        reveal->setSymbol(QStringLiteral("magnifyingglass"));
        reveal->setButtonSize(ButtonSize::compact);
        reveal->setToolTip(QString::fromUtf8(ApplicationsText::showInFileManager));
        // The button has a symbol and no text, so the tooltip doubles as the name that assistive
        // tools read out.
        reveal->setAccessibleName(reveal->toolTip());
        reveal->setObjectName(QStringLiteral("revealButton"));
        connect(reveal, &QAbstractButton::clicked, this, &LeftoverRow::revealRequested);
        auto* remove = new QuietButton(QString::fromUtf8(ApplicationsText::deleteEllipsis));
        remove->setObjectName(QStringLiteral("leftoverDelete"));
        // Only deleting is held back; the reveal button stays usable while another action runs.
        remove->setEnabled(!content.deleteDisabled);
        if (!content.deleteHelp.empty()) {
            remove->setToolTip(toQString(content.deleteHelp));
        }
        connect(remove, &QAbstractButton::clicked, this, &LeftoverRow::deleteRequested);
        buttons->addWidget(reveal);
        buttons->addWidget(remove);
        actions->addLayout(buttons);
        // Set in this branch alone, so both accessors give null for a row that is being moved and
        // callers have to check.
        reveal_ = reveal;
        delete_ = remove;
    }
    // Keeps the size and the actions at the top when the text column is the taller one.
    actions->addStretch(1);
    row->addLayout(actions);
}

} // namespace orvane
