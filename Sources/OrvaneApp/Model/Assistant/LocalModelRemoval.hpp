#pragma once

#include "OrvaneAI/Models/ModelManager.hpp"
#include "OrvaneAI/Session/LocalModelSession.hpp"

#include <cstdint>

namespace orvane {

// Removes the installed model after the session, when there is one, has let go of it, so
// that no loaded copy keeps the file's blocks; the bytes the removal freed. Off the GUI
// thread: both touch the disk.
std::int64_t unloadAndRemoveModel(ModelManager& manager, LocalModelSession* session);

} // namespace orvane
