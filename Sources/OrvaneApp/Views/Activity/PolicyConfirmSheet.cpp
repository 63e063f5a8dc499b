/*
 * Lays out a fixed-width dialog that asks whether to apply one policy to one process and hands the
 * answer to a callback. The constructor builds title and subtitle from the stored sample, then
 * branches on the kind: a throttle gets a slider, a live share label and the limitations text, any
 * other kind two explanatory paragraphs. The slider position is the one record of the chosen
 * share; fraction() turns it back into a number for both the label and the callback. The callback
 * runs only from the confirm button's click.
 */
#include "OrvaneApp/Views/Activity/PolicyConfirmSheet.hpp"

#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Views/Activity/ProcessPolicyRules.hpp"
#include "OrvaneApp/Views/QtText.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace orvane {

using namespace design;

namespace {

// The slider moves in tenths of the time.
constexpr int sliderSteps = 10;

// Rounds to the nearest step instead of truncating, so a product that lands just under a whole
// number does not lose a step: 0.5 becomes position 5. Only multiples of 0.1 are represented
// exactly, and a step below 0.05 would round to 0.
int sliderValue(double fraction) {
    return static_cast<int>(std::lround(fraction * sliderSteps));
}

TokenLabel* wrapped(const QString& text, const QFont& font, DynamicColour colour, QWidget* parent) {
    auto* label = new TokenLabel(text, font, colour, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

PolicyConfirmSheet::PolicyConfirmSheet(PolicyKind kind, ProcessSample process,
                                       const std::string& limitations,
                                       std::function<void(double)> confirm, QWidget* parent)
    : QDialog(parent), kind_(kind), process_(std::move(process)), confirm_(std::move(confirm)) {
    setObjectName(QStringLiteral("policyConfirmSheet"));
    // Reads process_ and not the parameter, which the initialiser list has already moved from.
    const QString title = QString::fromStdString(policyConfirmTitle(kind_, process_));
    setWindowTitle(title);
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);

    title_ = wrapped(title, uiFont(16, QFont::DemiBold), Theme::ink, this);
    title_->setObjectName(QStringLiteral("sheetTitle"));
    column->addWidget(title_);
    const QFont micro = tokenFont(FontToken::micro);
    auto* subtitle = wrapped(QString::fromStdString(policyConfirmSubtitle(process_)), micro,
                             Theme::inkSecondary, this);
    subtitle->setObjectName(QStringLiteral("sheetSubtitle"));
    // At most two lines: a long path is cut rather than pushing the buttons down.
    subtitle->setMaximumHeight(static_cast<int>(std::ceil(QFontMetricsF(micro).lineSpacing() * 2)));
    column->addWidget(subtitle);

    if (kind_ == PolicyKind::throttle) {
        addThrottleControls(*column, limitations);
    } else {
        addBackgroundTexts(*column);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    cancel_ = new QuietButton(QString::fromUtf8(PolicyConfirmText::cancel), this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    // Escape closes a dialog through reject(), the same as Cancel.
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel_);
    const auto confirmTitle = policyConfirmButton(kind_);
    confirmButton_ = new PrimaryButton(toQString(confirmTitle), this);
    confirmButton_->setObjectName(QStringLiteral("confirmButton"));
    connect(confirmButton_, &QAbstractButton::clicked, this, [this] {
        // The callback gets the share before accept() closes the sheet. It is called without a
        // check, and an empty std::function throws, so the caller has to pass a callable one.
        confirm_(fraction());
        accept();
    });
    buttons->addWidget(confirmButton_);
    column->addLayout(buttons);
}

double PolicyConfirmSheet::fraction() const {
    // Without a slider, as in a background request, the callback still gets a number: the initial
    // share. With one, the position is divided back, so 7 gives 0.7.
    if (!slider_) {
        return PolicyConfirmText::initialFraction;
    }
    return static_cast<double>(slider_->value()) / sliderSteps;
}

void PolicyConfirmSheet::addBackgroundTexts(QLayout& column) {
    column.addWidget(wrapped(QString::fromUtf8(PolicyConfirmText::backgroundExplanation),
                             uiFont(12), Theme::ink, this));
    column.addWidget(wrapped(QString::fromUtf8(PolicyConfirmText::reversible), uiFont(12),
                             Theme::inkSecondary, this));
}

void PolicyConfirmSheet::addThrottleControls(QLayout& column, const std::string& limitations) {
    auto* shareRow = new QWidget(this);
    auto* row = new QHBoxLayout(shareRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(
        new TokenLabel(QString::fromUtf8(PolicyConfirmText::letItRun), uiFont(12), Theme::ink));
    slider_ = new QSlider(Qt::Horizontal, shareRow);
    slider_->setObjectName(QStringLiteral("runFraction"));
    slider_->setAccessibleName(QString::fromUtf8(PolicyConfirmText::runFraction));
    // The range comes before the value because a slider clamps its value to the range in force at
    // that moment.
    slider_->setRange(sliderValue(PolicyConfirmText::fractionFrom),
                      sliderValue(PolicyConfirmText::fractionTo));
    slider_->setSingleStep(sliderValue(PolicyConfirmText::fractionStep));
    slider_->setPageStep(sliderValue(PolicyConfirmText::fractionStep));
    slider_->setValue(sliderValue(PolicyConfirmText::initialFraction));
    slider_->setFixedWidth(180);
    row->addWidget(slider_);
    share_ =
        new TokenLabel(QString::fromStdString(runShareText(PolicyConfirmText::initialFraction)),
                       uiFont(12, QFont::Medium), Theme::ink);
    share_->setObjectName(QStringLiteral("runShare"));
    row->addWidget(share_);
    row->addStretch(1);
    // Connected once share_ exists, because the handler dereferences it. The initial setValue()
    // above therefore goes unheard, and the label's first text is set by hand.
    connect(slider_, &QSlider::valueChanged, this,
            [this] { share_->setText(QString::fromStdString(runShareText(fraction()))); });
    column.addWidget(shareRow);

    column.addWidget(wrapped(QString::fromUtf8(PolicyConfirmText::approximate),
                             uiFont(12, QFont::Medium), Theme::warn, this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("throttlingLimitations"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The text takes the viewport's width and wraps there, so no horizontal bar is needed.
    // Whatever is taller than limitationsHeight is reached by scrolling and does not stretch the
    // sheet.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setMaximumHeight(limitationsHeight);
    scroll->viewport()->setAutoFillBackground(false);
    auto* text =
        wrapped(QString::fromStdString(limitations), uiFont(11), Theme::inkSecondary, scroll);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(text);
    column.addWidget(scroll);
}

} // namespace orvane
