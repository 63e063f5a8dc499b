#pragma once

namespace orvane {

// The assistant side of the application model, held whole in `AppModel::assistant`. Every
// write through the model notifies, so it needs no equality.
struct AssistantState {};

} // namespace orvane
