#pragma once

#include <string_view>

namespace orvane::platform {

// Names in the system-wide folders here that the package manager or the service manager keep
// for themselves, beyond the files the packages list: the package manager's own state in
// /var/lib and /var/cache (its database, its downloaded lists, debconf's answers), the
// state of systemd and of its services, and the folders of links that enable systemd
// units (`*.wants`, `*.requires`, `*.upholds`). Moving one aside breaks the system's
// upkeep, so none is offered as an item that may go.
//
// Whether `name`, the first component below the system folder `folder` (an absolute path
// without a trailing slash), is one of them.
bool isManagedBySystem(std::string_view folder, std::string_view name);

} // namespace orvane::platform
