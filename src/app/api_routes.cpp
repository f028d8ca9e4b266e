/*
 * Makes the handler first and then passes it to each group of routes in turn, so a caller receives
 * it only after these registrations; when make fails, its error is returned and nothing is
 * registered.
 */
#include "app/api_routes.h"

#include "app/actions.h"
#include "app/game_log_routes.h"
#include "app/state_view.h"

namespace kestro {

result<std::unique_ptr<apiHandler>> makeLauncherAPI(launcher& owner, std::string baseURL,
                                                    std::shared_ptr<stopSignal> stop) {
  auto handler = apiHandler::make(owner, std::move(baseURL));
  if (!handler) return fail(handler.error());
  registerStateRoutes(**handler, owner);
  registerActionRoute(**handler, owner, std::move(stop));
  registerImportRoute(**handler, owner);
  registerModrinthRoute(**handler, owner);
  registerGameLogRoutes(**handler, owner);
  registerSelectionRoute(**handler, owner);
  return handler;
}

}  // namespace kestro
