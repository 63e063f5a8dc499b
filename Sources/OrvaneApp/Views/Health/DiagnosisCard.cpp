/*
 * Renders a diagnosis as a card in up to three groups: what was measured, the possible
 * explanations and what remains unknown. The constructor walks the groups in that order and uses
 * small builders for headings, symbol lines and hypothesis blocks. An empty group of measurements
 * or unknowns is left out with its heading, whereas missing explanations are stated in a line of
 * their own.
 */
#include "OrvaneApp/Views/Health/DiagnosisCard.hpp"

#include "OrvaneApp/Design/Badge.hpp"
#include "OrvaneApp/Design/EvidenceList.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Views/Health/DiagnosisText.hpp"
#include "OrvaneApp/Views/QtText.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

TokenLabel* heading(const char* text, QWidget* parent) {
    return new TokenLabel(QString::fromUtf8(text), uiFont(12, QFont::DemiBold), Theme::ink, parent);
}

// A line led by a symbol, identified by its text.
QWidget* symbolLine(const char* symbol, const std::string& text, DynamicColour colour,
                    QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName(toQString(text));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Aligned to the top so that the symbol stays beside the first line when the text wraps; the
    // label's stretch of 1 gives it the remaining width.
    row->addWidget(new SymbolView(QString::fromLatin1(symbol), 12, colour, QSize(14, 14), line), 0,
                   Qt::AlignTop);
    auto* label = new TokenLabel(toQString(text), uiFont(12), colour, line);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    return line;
}

// Stacks a likelihood badge with the title, the wrapped detail and the evidence. The block is
// named after its title, so two hypotheses with equal titles cannot be told apart by object name.
QWidget* hypothesisBlock(const Hypothesis& hypothesis, QWidget* parent) {
    auto* block = new QWidget(parent);
    block->setObjectName(toQString(hypothesis.title));
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(3);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* badge =
        new Badge(toQString(likelihoodText(hypothesis.likelihood)),
                  isAccented(hypothesis.likelihood) ? Theme::signal : Theme::inkSecondary, block);
    // The same name recurs in each block, so look the badge up inside its block and not from the
    // card.
    badge->setObjectName(QStringLiteral("likelihood"));
    top->addWidget(badge, 0, Qt::AlignVCenter);
    top->addWidget(
        new TokenLabel(toQString(hypothesis.title), uiFont(12, QFont::Medium), Theme::ink, block),
        0, Qt::AlignVCenter);
    top->addStretch(1);
    layout->addLayout(top);
    auto* detail =
        new TokenLabel(toQString(hypothesis.detail), uiFont(12), Theme::inkSecondary, block);
    detail->setWordWrap(true);
    layout->addWidget(detail);
    layout->addWidget(new EvidenceList(hypothesis.evidence, block));
    return block;
}

} // namespace

DiagnosisCard::DiagnosisCard(const Diagnosis& diagnosis, QWidget* parent)
    : Card(QString::fromUtf8(DiagnosisText::title), 20, parent) {
    setObjectName(QStringLiteral("diagnosisCard"));
    auto& layout = content();
    layout.setSpacing(6);
    if (!diagnosis.observations.empty()) {
        layout.addWidget(heading(DiagnosisText::measured, this));
        for (const auto& observation : diagnosis.observations) {
            layout.addWidget(symbolLine("ruler", observation, Theme::inkSecondary, this));
        }
    }
    // Tested apart from the measurements: a diagnosis with observations but no hypotheses shows
    // both the readings and this line, and a wholly empty one shows this line alone.
    if (diagnosis.hypotheses.empty()) {
        auto* nothing = new TokenLabel(QString::fromUtf8(DiagnosisText::nothingStandsOut),
                                       uiFont(12), Theme::inkTertiary, this);
        nothing->setObjectName(QStringLiteral("nothingStandsOut"));
        layout.addWidget(nothing);
    } else {
        layout.addSpacing(4);
        layout.addWidget(heading(DiagnosisText::explanations, this));
        // The order comes from the helper, not from the diagnosis, so the likeliest explanation is
        // read first.
        for (const auto& hypothesis : hypothesesMostLikelyFirst(diagnosis.hypotheses)) {
            layout.addWidget(hypothesisBlock(hypothesis, this));
        }
    }
    // Unknowns use the fainter ink and a question mark, which keeps them distinct from the
    // measured lines built by the same function.
    if (!diagnosis.unknowns.empty()) {
        layout.addSpacing(4);
        layout.addWidget(heading(DiagnosisText::unknowns, this));
        for (const auto& unknown : diagnosis.unknowns) {
            layout.addWidget(symbolLine("questionmark.circle", unknown, Theme::inkTertiary, this));
        }
    }
}

} // namespace orvane
