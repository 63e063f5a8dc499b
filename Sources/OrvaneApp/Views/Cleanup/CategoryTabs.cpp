#include "OrvaneApp/Views/Cleanup/CategoryTabs.hpp"

#include "OrvaneApp/Design/FlowLayout.hpp"
#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/Shapes.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Views/Cleanup/CategoryTabsText.hpp"
#include "OrvaneApp/Views/Disk/CategoryText.hpp"
#include "OrvaneApp/Views/QtText.hpp"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace orvane {

using namespace design;

namespace {

constexpr double horizontalPadding = 12;
constexpr double verticalPadding = 6;
constexpr double spacing = 6;
constexpr double topPadding = 4;

} // namespace

// One capsule: the title and the bytes on one line, never cut nor wrapped.
class CategoryTabs::Tab : public QAbstractButton {
public:
    explicit Tab(QWidget* parent) : QAbstractButton(parent) {
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void present(const QString& title, std::int64_t bytes, std::int64_t items, bool on) {
        const QString shownBytes = toQString(tabBytes(bytes));
        if (title == text() && shownBytes == bytes_ && on == isChecked() &&
            toolTip() == toQString(tabItems(items))) {
            return;
        }
        setText(title);
        bytes_ = shownBytes;
        setChecked(on);
        setToolTip(toQString(tabItems(items)));
        setAccessibleName(toQString(tabAccessibleLabel(title.toStdString(), bytes, items)));
        // The hand marks what can be chosen; the tab that is on shows none.
        auto* hand = findChild<PointerOnHover*>(QString(), Qt::FindDirectChildrenOnly);
        if (on && hand != nullptr) {
            delete hand;
        } else if (!on && hand == nullptr) {
            PointerOnHover::attach(*this);
        }
        updateGeometry();
        update();
    }

    QSize sizeHint() const override {
        const QFontMetricsF title(titleFont());
        const QFontMetricsF bytes(bytesFont());
        const double width = title.horizontalAdvance(text()) + spacing +
                             bytes.horizontalAdvance(bytes_) + 2 * horizontalPadding;
        const double height = std::max(title.height(), bytes.height()) + 2 * verticalPadding;
        return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The whole capsule takes clicks.
    bool hitButton(const QPoint& position) const override {
        return capsuleShape(QRectF(rect())).contains(QPointF(position));
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        const QRectF bounds = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        if (on) {
            QLinearGradient fill(bounds.topLeft(), bounds.bottomLeft());
            fill.setColorAt(0, Theme::signal.resolve(*this));
            fill.setColorAt(1, Theme::signalDeep.resolve(*this));
            painter.fillPath(capsuleShape(bounds), fill);
        } else {
            painter.fillPath(capsuleShape(bounds), Theme::well.resolve(*this));
            painter.setPen(QPen(Theme::glassOutline.resolve(*this), 0.5));
            painter.drawPath(capsuleShape(bounds));
        }
        const QFontMetricsF titleMetrics(titleFont());
        const QFontMetricsF bytesMetrics(bytesFont());
        const double titleWidth = titleMetrics.horizontalAdvance(text());
        const QRectF inner = QRectF(rect()).adjusted(horizontalPadding, 0, -horizontalPadding, 0);
        painter.setFont(titleFont());
        painter.setPen((on ? Theme::onSignal : Theme::ink).resolve(*this));
        painter.drawText(QRectF(inner.left(), inner.top(), titleWidth, inner.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
        painter.setFont(bytesFont());
        painter.setPen(on ? withOpacity(Theme::onSignal.resolve(*this), 0.85)
                          : Theme::inkTertiary.resolve(*this));
        painter.drawText(QRectF(inner.left() + titleWidth + spacing, inner.top(),
                                bytesMetrics.horizontalAdvance(bytes_) + 1, inner.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, bytes_);
    }

private:
    QFont titleFont() const { return uiFont(12.5, isChecked() ? QFont::DemiBold : QFont::Medium); }
    static QFont bytesFont() { return uiFont(11.5); }

    QString bytes_;
};

CategoryTabs::CategoryTabs(Content content, std::function<void(std::optional<DataCategory>)> select,
                           QWidget* parent)
    : QScrollArea(parent), select_(std::move(select)) {
    setObjectName(QStringLiteral("categoryTabs"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // The chips wrap onto further lines instead of scrolling sideways: a scroll bar (overlaid
    // by some desktop styles) would cut them.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget;
    strip->setAutoFillBackground(false);
    row_ = new FlowLayout(spacing, 6, strip);
    row_->setContentsMargins(1, 6, 1, 6);
    setWidget(strip);
    // The scroll area fills its widget's background; the strip shows the card through it.
    strip->setAutoFillBackground(false);
    setViewportMargins(0, static_cast<int>(topPadding), 0, 0);
    setContent(std::move(content));
}

QAbstractButton* CategoryTabs::tab(std::optional<DataCategory> category) const {
    for (std::size_t index = 0; index < tabs_.size(); ++index) {
        if (tabCategories_[index] == category) {
            return tabs_[index];
        }
    }
    return nullptr;
}

void CategoryTabs::setContent(Content content) {
    content_ = std::move(content);
    std::vector<std::optional<DataCategory>> wanted{std::nullopt};
    wanted.insert(wanted.end(), content_.order.begin(), content_.order.end());
    // New tabs only when the categories change; otherwise the same buttons are relabelled.
    if (wanted != tabCategories_) {
        for (auto* old : tabs_) {
            delete old;
        }
        tabs_.clear();
        tabCategories_ = wanted;
        for (const auto& category : tabCategories_) {
            auto* made = new Tab(widget());
            made->setObjectName(category ? QStringLiteral("tab-") + toQString(rawValue(*category))
                                         : QStringLiteral("tab-all"));
            connect(made, &QAbstractButton::clicked, this, [this, made, category] {
                // The list decides what is on; until it says, the tab shows what it showed.
                made->setChecked(!made->isChecked());
                if (select_) {
                    select_(category);
                }
            });
            row_->addWidget(made);
            tabs_.push_back(made);
        }
    }
    for (std::size_t index = 0; index < tabs_.size(); ++index) {
        auto* each = static_cast<Tab*>(tabs_[index]);
        const auto& category = tabCategories_[index];
        if (!category) {
            each->present(toQString(std::string(CategoryTabsText::all)), content_.total,
                          content_.count, !content_.selected.has_value());
        } else {
            each->present(toQString(title(*category)),
                          content_.groupTotal ? content_.groupTotal(*category) : 0,
                          content_.groupCount ? content_.groupCount(*category) : 0,
                          content_.selected == category);
        }
    }
    fitHeight();
}

void CategoryTabs::fitHeight() {
    // As many lines as the chips need at this width.
    const int lines = row_->heightForWidth(std::max(width(), 1));
    setFixedHeight(lines + static_cast<int>(topPadding));
}

void CategoryTabs::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitHeight();
}

bool CategoryTabs::eventFilter(QObject* watched, QEvent* event) {
    const bool handled = QScrollArea::eventFilter(watched, event);
    // Chips made while the strip is on screen are shown by their layout a turn later, so the
    // height measured with them still hidden holds only the margins: measure again once they
    // show, or whenever else the chips' layout asks to be done again.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        fitHeight();
    }
    return handled;
}

void CategoryTabs::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    if (!centred_) {
        centred_ = true;
        centreSelected();
    }
}

void CategoryTabs::centreSelected() {
    if (!content_.selected) {
        return;
    }
    auto* chosen = tab(content_.selected);
    if (chosen == nullptr) {
        return;
    }
    widget()->layout()->activate();
    widget()->adjustSize();
    const int middle = chosen->geometry().center().x();
    horizontalScrollBar()->setValue(middle - viewport()->width() / 2);
}

} // namespace orvane
