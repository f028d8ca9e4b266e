// POST /api/action: the body of every change the page asks for, and the launcher-wide actions.
#pragma once

#include <memory>
#include <string>

#include "error.h"
#include "json.h"
#include "launcher.h"
#include "stop_signal.h"

namespace kestro {

class apiHandler;

struct action {
  std::string Address;
  std::string Action;
  std::string ID;
  std::string Item;
  std::string Name;
  std::string Game;
  std::string Kind;
  std::string ProjectType;
  long long RAM = 0;
  bool Enabled = false;
  std::string ClientID;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("address", &action::Address), jsonField("action", &action::Action),
                      jsonField("id", &action::ID),           jsonField("item", &action::Item),
                      jsonField("name", &action::Name),       jsonField("game", &action::Game),
                      jsonField("kind", &action::Kind),       jsonField("projectType", &action::ProjectType),
                      jsonField("ram", &action::RAM),         jsonField("enabled", &action::Enabled),
                      jsonField("clientId", &action::ClientID)};
  }
};

inline constexpr std::uint64_t actionBodyLimit = 8192;

// Decodes a request body into an action: the first JSON value of at most 8192 bytes, with no
// key that an action does not have.
result<action> decodeAction(std::string_view body);

// {"message": text}
jsonValue message(std::string_view text);

// Registers POST /api/action on the handler.
void registerActionRoute(apiHandler& handler, launcher& owner, std::shared_ptr<stopSignal> stop);

}  // namespace kestro
