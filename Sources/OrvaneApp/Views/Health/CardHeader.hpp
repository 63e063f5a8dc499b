#pragma once
// The header row that the drive card and the heat card share: a symbol tinted by `ok`, the
// title, and an optional badge at the trailing end.

#include <QWidget>
#include <optional>
#include <string>

namespace orvane {

namespace design {
class Badge;
class SymbolView;
} // namespace design

class CardHeader : public QWidget {
    Q_OBJECT

public:
    // Without `tick` the row has no symbol: nothing was checked.
    CardHeader(const QString& title, std::optional<bool> ok,
               const std::optional<std::string>& badge, QWidget* parent = nullptr,
               bool tick = true);

    // Null without a tick.
    design::SymbolView* symbol() const { return symbol_; }
    // Null without a badge.
    design::Badge* badge() const { return badge_; }

private:
    design::SymbolView* symbol_ = nullptr;
    design::Badge* badge_ = nullptr;
};

} // namespace orvane
