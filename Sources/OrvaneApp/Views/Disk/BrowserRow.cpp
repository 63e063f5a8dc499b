#include "OrvaneApp/Views/Disk/BrowserRow.hpp"

#include "OrvaneApp/Design/Badge.hpp"
#include "OrvaneApp/Design/PlainSymbolButton.hpp"
#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/RiskBadge.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Views/Applications/MiddleElidedLabel.hpp"
#include "OrvaneApp/Views/Disk/BrowserColumns.hpp"
#include "OrvaneApp/Views/Disk/CategoryText.hpp"
#include "OrvaneApp/Views/Disk/FolderBrowserRules.hpp"
#include "OrvaneApp/Views/Disk/ItemActionRules.hpp"
#include "OrvaneApp/Views/Disk/ItemActionsView.hpp"
#include "OrvaneApp/Views/Disk/RowProblemLine.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

using namespace design;

namespace {

constexpr double busyOpacity = 0.45;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

DynamicColour toneColour(BadgeTone tone) {
    switch (tone) {
    case BadgeTone::warn:
        return Theme::warn;
    case BadgeTone::info:
        return Theme::info;
    case BadgeTone::tertiary:
        return Theme::inkTertiary;
    }
    return Theme::inkTertiary;
}

TokenLabel* cell(const QString& text, DynamicColour colour, int width, Qt::Alignment alignment) {
    auto* label = new TokenLabel(text, uiFont(12), colour);
    label->setFixedWidth(width);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

} // namespace

BrowserRow::BrowserRow(AppModel& model, BrowseRow row, BrowserRowActions actions, QWidget* parent)
    : QWidget(parent), row_(std::move(row)), handlers_(std::move(actions)) {
    setObjectName(QStringLiteral("browserRow"));
    const auto& item = row_.item;
    const auto& storage = model.storage();
    busy_ = isBusy(item.path, storage);
    const bool folderLike = isFolderLike(item.kind);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(BrowserColumns::inset, 5, BrowserColumns::inset, 5);
    column->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);

    auto* nameBox = new QHBoxLayout;
    nameBox->setSpacing(6);
    auto* icon = new SymbolView(qs(itemSymbol(item.kind)), 13, Theme::inkSecondary, QSize(16, 16));
    nameBox->addWidget(icon);
    auto* name = new MiddleElidedLabel(qs(item.name), uiFont(12, QFont::Medium), Theme::ink);
    name->setObjectName(QStringLiteral("name"));
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    nameBox->addWidget(name, 1);
    for (const auto& badge : flagBadges(item.flags)) {
        nameBox->addWidget(new Badge(qs(badge.text), toneColour(badge.tone)));
    }
    line->addLayout(nameBox, 1);

    line->addWidget(cell(qs(Format::bytes(std::max<std::int64_t>(item.allocatedSize, 0))),
                         Theme::ink, BrowserColumns::onDisk, Qt::AlignRight));
    line->addWidget(cell(qs(Format::bytes(std::max<std::int64_t>(item.logicalSize, 0))),
                         Theme::inkTertiary, BrowserColumns::fileSize, Qt::AlignRight));
    line->addWidget(
        cell(qs(fileCountCell(item)), Theme::inkTertiary, BrowserColumns::files, Qt::AlignRight));
    line->addSpacing(BrowserColumns::kindGap);
    auto* kind = new QWidget;
    kind->setFixedWidth(BrowserColumns::kind);
    auto* kindRow = new QHBoxLayout(kind);
    kindRow->setContentsMargins(0, 0, 0, 0);
    kindRow->setSpacing(6);
    kindRow->addWidget(new RiskBadge(row_.classification.risk));
    auto* category = new TokenLabel(QString::fromUtf8(title(row_.classification.category).data()),
                                    uiFont(11), Theme::inkSecondary);
    kindRow->addWidget(category, 1);
    line->addWidget(kind);

    actionsView_ = new ItemActionsView(model, row_, [this] {
        if (handlers_.remove) {
            handlers_.remove(row_);
        }
    });
    actionsView_->setFixedWidth(BrowserColumns::actions);
    line->addWidget(actionsView_);
    details_ = new PlainSymbolButton(QStringLiteral("info.circle"), 13, Theme::inkSecondary,
                                     BrowserColumns::details);
    details_->setObjectName(QStringLiteral("details"));
    details_->setAccessibleName(qs(FolderBrowserText::detailsFor + item.name));
    PointerOnHover::attach(*details_);
    connect(details_, &QAbstractButton::clicked, this, [this] {
        if (handlers_.details) {
            handlers_.details(row_);
        }
    });
    line->addWidget(details_);
    column->addLayout(line);

    if (!storage.removingPaths.contains(item.path)) {
        problem_ = new RowProblemLine(model, item.path, item.name);
        if (problem_->problem() != nullptr) {
            auto* indented = new QHBoxLayout;
            indented->setContentsMargins(22, 0, 28, 0);
            indented->addWidget(problem_);
            column->addLayout(indented);
        } else {
            problem_->setParent(this);
        }
    }

    setMinimumHeight(18);
    setAccessibleName(qs(item.name));
    setAccessibleDescription(folderLike ? QString::fromUtf8(FolderBrowserText::opensFolder)
                                        : QString());
    PointerOnHover::attach(*this);
    if (busy_) {
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(busyOpacity);
        setGraphicsEffect(fade);
        setEnabled(false);
    }
}

void BrowserRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        clicked(false);
    }
    QWidget::mouseReleaseEvent(event);
}

void BrowserRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        clicked(true);
    }
    QWidget::mouseDoubleClickEvent(event);
}

void BrowserRow::clicked(bool doubleClick) {
    if (busy_) {
        return;
    }
    switch (rowClick(row_.item.kind, doubleClick)) {
    case RowClick::nothing:
        break;
    case RowClick::browse:
        if (handlers_.browse) {
            handlers_.browse(row_.item);
        }
        break;
    case RowClick::details:
        if (handlers_.details) {
            handlers_.details(row_);
        }
        break;
    }
}

} // namespace orvane
