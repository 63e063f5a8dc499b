#include "OrvaneApp/Design/SearchField.hpp"

#include "OrvaneApp/Design/Internal/ShapeBands.hpp"
#include "OrvaneApp/Design/SymbolCatalog.hpp"
#include "OrvaneApp/Design/Theme.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace orvane::design {
namespace {

constexpr int symbolSize = 12;

// A symbol painted in a token colour, as a label or as a plain button.
class SymbolGlyph : public QAbstractButton {
public:
    SymbolGlyph(QString symbol, DynamicColour colour, QWidget* parent)
        : QAbstractButton(parent), symbol_(std::move(symbol)), colour_(colour) {
        setFixedSize(symbolSize + 2, symbolSize + 2);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        SymbolCatalog::paint(painter, QRectF(rect()), symbol_, colour_.resolve(*this));
    }

private:
    QString symbol_;
    DynamicColour colour_;
};

} // namespace

SearchField::SearchField(const QString& prompt, double width, QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)),
      clear_(new SymbolGlyph(QStringLiteral("xmark.circle.fill"), Theme::inkTertiary, this)) {
    setFixedWidth(static_cast<int>(std::lround(width)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(7);
    auto* magnifier = new SymbolGlyph(QStringLiteral("magnifyingglass"), Theme::inkTertiary, this);
    magnifier->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(magnifier);
    edit_->setFrame(false);
    edit_->setPlaceholderText(prompt);
    edit_->setFont(uiFont(13));
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The field draws no background of its own: the capsule behind it shows through.
    QPalette palette = edit_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    edit_->setPalette(palette);
    row->addWidget(edit_, 1);
    clear_->setToolTip(QStringLiteral("Clear"));
    clear_->setCursor(Qt::PointingHandCursor);
    clear_->setVisible(false);
    row->addWidget(clear_);
    connect(clear_, &QAbstractButton::clicked, edit_, &QLineEdit::clear);
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Any character, white space included, shows the clear button.
        clear_->setVisible(!text.isEmpty());
        emit textChanged(text);
    });
}

QString SearchField::text() const {
    return edit_->text();
}

void SearchField::setText(const QString& text) {
    edit_->setText(text);
}

void SearchField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    // The field repaints with every scroll of its page; its antialiased outline gives several
    // spans a row, so short bands keep each fill on the painting thread.
    detail::paintInBands(
        painter, rect(),
        [&] {
            painter.fillPath(capsule, Theme::well.resolve(*this));
            painter.strokePath(capsule, QPen(Theme::glassOutline.resolve(*this), 0.5));
        },
        detail::outlineBandDeviceRows);
}

} // namespace orvane::design
