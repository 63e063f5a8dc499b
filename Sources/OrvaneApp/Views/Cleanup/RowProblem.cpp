/*
 * Builds one warning row, a symbol beside a wrapping label, with words that rowProblemText() makes
 * from the problem. The constructor sets the text once; text() and the accessible name both take
 * it from the label, so they match what is displayed.
 */
#include "OrvaneApp/Views/Cleanup/RowProblem.hpp"

#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Views/Cleanup/LastActionText.hpp"

#include <QHBoxLayout>

namespace orvane {

using namespace design;

RowProblem::RowProblem(const std::string& problem, QWidget* parent)
    : QWidget(parent), label_(new TokenLabel(QString::fromStdString(rowProblemText(problem)),
                                             uiFont(12, QFont::Medium), Theme::warn, this)) {
    setObjectName(QStringLiteral("rowProblem"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 12,
                                     Theme::warn, QSize(14, 14), this),
                      0, Qt::AlignTop);
    label_->setWordWrap(true);
    // The first line stands beside the icon however tall the row is laid out.
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label takes the spare width, and its hinted height is a floor the layout keeps to.
    label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    layout->addWidget(label_, 1);
    // Gives assistive tools the same words for the row as a whole.
    setAccessibleName(label_->text());
}

QString RowProblem::text() const {
    return label_->text();
}

} // namespace orvane
