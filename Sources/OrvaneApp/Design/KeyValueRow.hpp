#pragma once
// One fact inside a card: the key at the left, the value at the right (selectable, aligned to
// the trailing edge when it wraps), at least 12 pixels apart. Assistive technologies read the
// row as one element, key and value together.

#include <QWidget>

namespace orvane::design {

class TokenLabel;

class KeyValueRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumGap = 12;

    KeyValueRow(const QString& key, const QString& value, bool mono = false,
                QWidget* parent = nullptr);

    TokenLabel* keyLabel() const { return key_; }
    TokenLabel* valueLabel() const { return value_; }

private:
    TokenLabel* key_;
    TokenLabel* value_;
};

} // namespace orvane::design
