/*
 * Builds the rows of live vitals and keeps them in step with the model. Signals from the live
 * samples, the settings, the drive health and the charging all reach refresh() through one
 * RefreshScheduler. It asks rightNowRows for the texts and sparklineTail for the values, then
 * compares them with shown_, the rows now on screen. Rows that differ are made anew by vitalRow,
 * and the whole list only when the number of rows changes, so shown_ must match the layout's
 * contents whenever refresh() returns.
 */
#include "OrvaneApp/Views/Home/RightNowCard.hpp"

#include "OrvaneApp/Design/Divider.hpp"
#include "OrvaneApp/Design/ElidedLabel.hpp"
#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/Sparkline.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Charge/ChargeModel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsModel.hpp"
#include "OrvaneApp/Views/Home/RightNowText.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

// A plain button whose whole rectangle takes clicks; it draws nothing of its own.
class VitalButton : public QAbstractButton {
public:
    explicit VitalButton(QWidget* parent) : QAbstractButton(parent) {}

protected:
    // QAbstractButton leaves paintEvent pure virtual, so it has to be defined here; the labels
    // inside paint themselves.
    void paintEvent(QPaintEvent*) override {}
};

// The pointer leads into the live model, which keeps the series; null means the row has no
// sparkline. The return after the switch covers a value outside the enumerators.
const LiveSeries* seriesOf(const AppModel& model, VitalSeries series) {
    switch (series) {
    case VitalSeries::cpu:
        return &model.live().cpuLive();
    case VitalSeries::memory:
        return &model.live().memLive();
    case VitalSeries::temperature:
        return &model.live().tempLive();
    case VitalSeries::download:
        return &model.live().rxLive();
    case VitalSeries::none:
        return nullptr;
    }
    return nullptr;
}

QAbstractButton* vitalRow(AppModel& model, const VitalRow& vital, const std::vector<double>& tail,
                          QWidget* parent) {
    auto* button = new VitalButton(parent);
    button->setObjectName(QStringLiteral("vital-") + toQString(vital.label));
    button->setAccessibleName(toQString(vital.accessibleLabel()));
    button->setAccessibleDescription(toQString(vital.accessibleHint()));
    PointerOnHover::attach(*button);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);

    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* label =
        new TokenLabel(toQString(vital.label), uiFont(13, QFont::Medium), Theme::ink, button);
    label->setObjectName(QStringLiteral("vitalLabel"));
    words->addWidget(label);
    // In a narrow card the detail gives up its end with an ellipsis, never cut mid-letter.
    auto* detail = new ElidedLabel(toQString(vital.detail), uiFont(11.5), Theme::inkSecondary,
                                   Qt::ElideRight, button);
    detail->setObjectName(QStringLiteral("vitalDetail"));
    // Ignored keeps the text's own width out of the layout's reckoning, so a long detail takes the
    // room that is left instead of widening the card.
    detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    words->addWidget(detail);
    row->addLayout(words, 1);
    row->addSpacing(6);

    auto* figure = new QHBoxLayout;
    figure->setSpacing(3);
    auto* value =
        new TokenLabel(toQString(vital.value), uiFont(20, QFont::DemiBold), Theme::ink, button);
    value->setObjectName(QStringLiteral("vitalValue"));
    figure->addWidget(value, 0, Qt::AlignBaseline);
    if (!vital.unit.empty()) {
        auto* unit = new TokenLabel(toQString(vital.unit), uiFont(11.5, QFont::Medium),
                                    Theme::inkSecondary, button);
        unit->setObjectName(QStringLiteral("vitalUnit"));
        figure->addWidget(unit, 0, Qt::AlignBaseline);
    }
    row->addLayout(figure);

    QWidget* spark = nullptr;
    // An empty tail comes from a row without a series or one with fewer than three values. A blank
    // widget of the same 56 by 20 still stands there, so the figures and chevrons of the rows line
    // up.
    if (tail.empty()) {
        spark = new QWidget(button);
    } else {
        spark = new Sparkline(tail, vital.tint == VitalTint::warn ? Theme::warn : Theme::signal,
                              vital.domain, button);
        spark->setObjectName(QStringLiteral("vitalSparkline"));
    }
    spark->setFixedSize(56, 20);
    row->addWidget(spark);
    row->addWidget(new SymbolView(QStringLiteral("chevron.right"), 10, Theme::inkTertiary,
                                  QSize(10, 12), button));

    // The section is copied since the button can outlive the VitalRow it was made from: refresh()
    // replaces the stored rows but keeps the buttons of those that are equal. The model is
    // captured by reference and must outlive the card.
    const AppSection opens = vital.opens;
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [&model, opens] { model.go(opens); });
    return button;
}

} // namespace

RightNowCard::RightNowCard(AppModel& model, QWidget* parent)
    : Card(QString::fromUtf8(RightNowText::title), 20, parent), model_(model),
      refresh_(new RefreshScheduler([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("rightNowCard"));
    interval_ = new TokenLabel(QString(), uiFont(11.5), Theme::inkTertiary);
    interval_->setObjectName(QStringLiteral("sampleInterval"));
    setTrailing(interval_);
    rows_ = new QWidget(this);
    rows_->setObjectName(QStringLiteral("vitals"));
    auto* stack = new QVBoxLayout(rows_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    content().addWidget(rows_);

    refresh_->follow(&model_.live(), &LiveModel::snapshotDidChange);
    refresh_->follow(&model_, &AppModel::settingsDidChange);
    refresh_->follow(&model_.live(), &LiveModel::cpuLiveDidChange);
    refresh_->follow(&model_.live(), &LiveModel::memLiveDidChange);
    refresh_->follow(&model_.live(), &LiveModel::tempLiveDidChange);
    refresh_->follow(&model_.live(), &LiveModel::rxLiveDidChange);
    refresh_->follow(&model_.systemFacts(), &SystemFactsModel::storageHealthDidChange);
    refresh_->follow(&model_.charge(), &ChargeModel::chargeStateDidChange);
    refresh_->follow(&model_.charge(), &ChargeModel::chargeConfigDidChange);
    // Last, since refresh() writes to interval_ and rows_ and needs both made. shown_ is still
    // empty here, so this first call builds the whole list.
    refresh();
}

std::vector<QAbstractButton*> RightNowCard::rows() const {
    const auto found = rows_->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    return {found.begin(), found.end()};
}

void RightNowCard::refresh() {
    const QString interval =
        toQString(sampleIntervalText(model_.settings().foregroundSampleSeconds));
    if (interval_->text() != interval) {
        interval_->setText(interval);
    }
    std::vector<ShownRow> rows;
    for (auto& vital :
         rightNowRows(model_.live().snapshot(), model_.systemFacts().storageHealth(),
                      model_.charge().chargeState(), model_.charge().chargeConfig())) {
        const LiveSeries* series = seriesOf(model_, vital.series);
        auto tail = series ? sparklineTail(series->values()) : std::vector<double>();
        rows.push_back({std::move(vital), std::move(tail)});
    }
    auto* layout = rows_->layout();
    if (rows.size() == shown_.size()) {
        // Only the rows whose figures moved are made again, in their place.
        for (std::size_t index = 0; index < rows.size(); ++index) {
            if (rows[index] == shown_[index]) {
                continue;
            }
            // Rows and dividers take turns in the layout, so row n is item 2n: the third row,
            // index 2, is item 4, with dividers at 1 and 3.
            QWidget* old = layout->itemAt(static_cast<int>(2 * index))->widget();
            auto* made = vitalRow(model_, rows[index].vital, rows[index].tail, rows_);
            // replaceWidget hands back the old layout item, which is then the caller's to delete;
            // it does not delete the old widget, so that goes separately.
            delete layout->replaceWidget(old, made);
            delete old;
        }
        shown_ = std::move(rows);
        return;
    }
    // Reached at the first fill and when the battery row comes or goes. Deleting the widgets,
    // dividers included, also takes their items out of the layout, so the new rows start again at
    // item 0.
    qDeleteAll(rows_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (index > 0) {
            layout->addWidget(new Divider(Qt::Horizontal, rows_));
        }
        layout->addWidget(vitalRow(model_, rows[index].vital, rows[index].tail, rows_));
    }
    shown_ = std::move(rows);
}

} // namespace orvane
