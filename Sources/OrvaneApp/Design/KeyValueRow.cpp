/*
 * Lays out two labels in a row, the value taking all width the key leaves.
 */
#include "OrvaneApp/Design/KeyValueRow.hpp"

#include "OrvaneApp/Design/TokenLabel.hpp"

#include <QHBoxLayout>

namespace orvane::design {

KeyValueRow::KeyValueRow(const QString& key, const QString& value, bool mono, QWidget* parent)
    : QWidget(parent), key_(new TokenLabel(key, uiFont(12), Theme::inkSecondary, this)),
      value_(new TokenLabel(value, mono ? tokenFont(FontToken::micro) : uiFont(12), Theme::ink,
                            this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(minimumGap);
    key_->setObjectName(QStringLiteral("key"));
    value_->setObjectName(QStringLiteral("value"));
    value_->setWordWrap(true);
    value_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Wrapped text is as tall as its width needs.
    QSizePolicy valuePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // setSizePolicy replaces the label's whole policy, so the flag has to be on the new one.
    valuePolicy.setHeightForWidth(true);
    value_->setSizePolicy(valuePolicy);
    // Top alignment keeps the key beside the value's first line when the value wraps.
    row->addWidget(key_, 0, Qt::AlignTop);
    row->addWidget(value_, 1);
    // Built once from the arguments, as in "Size, 4 MB"; it is not tied to the labels' later text.
    setAccessibleName(key + QStringLiteral(", ") + value);
}

} // namespace orvane::design
