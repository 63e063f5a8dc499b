/*
 * Builds the widgets shared by the onboarding pages and maps support tones to theme colours. Each
 * building function returns a new widget without a parent, so the caller must put it into a layout
 * or otherwise take ownership. Running text goes through `wrapping`, which gives the blocks the
 * same line breaking and literal display.
 */
#include "OrvaneApp/Views/Onboarding/OnboardingBlocks.hpp"

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane::OnboardingBlocks {

using namespace design;

namespace {

TokenLabel* wrapping(const QString& text, const QFont& font, DynamicColour colour) {
    auto* label = new TokenLabel(text, font, colour);
    label->setWordWrap(true);
    // Without this, QLabel guesses the format, and a text that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The title is raw UTF-8 and converted here, while the text arrives as a QString, so callers
// convert that one themselves.
QWidget* heading(const char* title, const QString& text) {
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(wrapping(QString::fromUtf8(title), uiFont(22, QFont::DemiBold), Theme::ink));
    column->addWidget(wrapping(text, uiFont(13), Theme::inkSecondary));
    return block;
}

QWidget* point(const OnboardingText::Point& point) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("point"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* symbol =
        new SymbolView(QString::fromLatin1(point.symbol), 15, Theme::signal, QSize(24, 20));
    layout->addWidget(symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Kept in locals because each is used twice: in its label and in the spoken name. "Mail" with
    // "Asked later" is read as "Mail, Asked later".
    const QString title = QString::fromUtf8(point.title);
    const QString text = QString::fromUtf8(point.text);
    texts->addWidget(wrapping(title, uiFont(13, QFont::DemiBold), Theme::ink));
    texts->addWidget(wrapping(text, uiFont(12), Theme::inkSecondary));
    layout->addLayout(texts, 1);
    // Read as one element, title and text, without its icon.
    row->setAccessibleName(title + QStringLiteral(", ") + text);
    return row;
}

QWidget* instruction(int number, const char* text) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* digit = new TokenLabel(QString::number(number), uiFont(11, QFont::Bold), Theme::signal);
    // A fixed width lets the texts of successive rows start at the same place, however wide the
    // number is.
    digit->setFixedWidth(16);
    layout->addWidget(digit, 0, Qt::AlignTop);
    layout->addWidget(wrapping(QString::fromUtf8(text), uiFont(12), Theme::ink), 1);
    return row;
}

Card* card() {
    return new Card(std::nullopt, 22);
}

DynamicColour toneColour(OnboardingText::LevelTone tone) {
    // There is no default case, so compilers that check enum switches can point out a tone added
    // without a colour. A value outside the cases falls through to the tertiary ink below.
    switch (tone) {
    case OnboardingText::LevelTone::good:
        return Theme::good;
    case OnboardingText::LevelTone::info:
        return Theme::info;
    case OnboardingText::LevelTone::warn:
        return Theme::warn;
    case OnboardingText::LevelTone::tertiary:
        return Theme::inkTertiary;
    }
    return Theme::inkTertiary;
}

} // namespace orvane::OnboardingBlocks
