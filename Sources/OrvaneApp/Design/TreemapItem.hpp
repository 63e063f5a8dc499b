#pragma once
// One item of a treemap: an entry of a folder or of the disk's top level.

#include "OrvaneApp/Design/Theme.hpp"

#include <QMetaType>
#include <QString>
#include <cstdint>

namespace orvane::design {

struct TreemapItem {
    // Unique within one treemap; what the hover state holds.
    QString id;
    // Shown on the tile, in its help text and its accessibility label.
    QString name;
    // The tile's area is proportional to it; 0 or less gets no tile.
    std::int64_t bytes = 0;
    DynamicColour colour;
    // A folder's tile is announced as a button.
    bool isDirectory = false;

    friend bool operator==(const TreemapItem&, const TreemapItem&) = default;
};

} // namespace orvane::design

// Carried by the treemap's `selected` signal.
Q_DECLARE_METATYPE(orvane::design::TreemapItem)
