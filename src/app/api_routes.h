// The launcher's whole local API: the request handler with every JSON route registered.
#pragma once

#include <memory>
#include <string>

#include "app/api_server.h"
#include "app/launcher.h"
#include "base/error.h"
#include "base/stop_signal.h"

namespace kestro {

// The handler of apiHandler::make with the state views, the actions, the JAR import and the
// Modrinth search; "quit" closes stop.
result<std::unique_ptr<apiHandler>> makeLauncherAPI(launcher& owner, std::string baseURL,
                                                    std::shared_ptr<stopSignal> stop);

}  // namespace kestro
