/*
 * Builds a card's header row once, in the constructor. The check result is turned into a look,
 * whose tints are mapped to theme colours for the symbol and the badge.
 */
#include "OrvaneApp/Views/Health/CardHeader.hpp"

#include "OrvaneApp/Design/Badge.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Views/Health/HealthText.hpp"

#include <QHBoxLayout>

namespace orvane {

using namespace design;

namespace {

DynamicColour colourOf(HeaderTint tint) {
    switch (tint) {
    case HeaderTint::good:
        return Theme::good;
    case HeaderTint::bad:
        return Theme::bad;
    case HeaderTint::inkTertiary:
        return Theme::inkTertiary;
    // Shares the return after the switch, so a value outside the enumerators also gets this
    // colour.
    case HeaderTint::inkSecondary:
        break;
    }
    return Theme::inkSecondary;
}

} // namespace

CardHeader::CardHeader(const QString& title, std::optional<bool> ok,
                       const std::optional<std::string>& badge, QWidget* parent, bool tick)
    : QWidget(parent) {
    // Computed even without a tick, because the badge takes its tint from the same result.
    const auto look = cardHeaderLook(ok);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (tick) {
        // The length is passed explicitly, so the symbol name need not end in a null character.
        symbol_ = new SymbolView(
            QString::fromLatin1(look.symbol.data(), static_cast<qsizetype>(look.symbol.size())), 14,
            colourOf(look.symbolTint), QSize(16, 16), this);
        row->addWidget(symbol_, 0, Qt::AlignVCenter);
    }
    auto* heading = new TokenLabel(title, tokenFont(FontToken::panelTitle), Theme::ink, this);
    heading->setObjectName(QStringLiteral("cardTitle"));
    row->addWidget(heading, 0, Qt::AlignVCenter);
    // Pushes the badge to the trailing end and keeps the title beside the symbol.
    row->addStretch(1);
    if (badge) {
        badge_ = new Badge(QString::fromStdString(*badge), colourOf(look.badgeTint), this);
        row->addWidget(badge_, 0, Qt::AlignVCenter);
    }
}

} // namespace orvane
