#pragma once

namespace orvane {

// The storage and clean-up side of the application model, held whole in
// `AppModel::storage`. Every write through the model notifies, so it needs no equality.
struct StorageState {};

} // namespace orvane
