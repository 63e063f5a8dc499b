/*
 * The order matters: the session is unloaded before the removal, and a null session goes straight
 * to it.
 */
#include "OrvaneApp/Model/Assistant/LocalModelRemoval.hpp"

namespace orvane {

std::int64_t unloadAndRemoveModel(ModelManager& manager, LocalModelSession* session) {
    if (session != nullptr) {
        session->unload();
    }
    return manager.remove();
}

} // namespace orvane
