// The body of every POST /api/action: one record for every action name, each reading the
// fields it needs.
#pragma once

#include <string>
#include <vector>

#include "base/json.h"

namespace kestro {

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
  // quit: the player agreed that a running game goes on without the launcher.
  bool LeaveGameRunning = false;
  // mod-remove: several files of the mods folder at once (beside or instead of item).
  std::vector<std::string> Items;
  // mod-toggle: switch on, with the mod, the mods it needs that are off.
  bool WithRequired = false;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("address", &action::Address),
                      jsonField("action", &action::Action),
                      jsonField("id", &action::ID),
                      jsonField("item", &action::Item),
                      jsonField("name", &action::Name),
                      jsonField("game", &action::Game),
                      jsonField("kind", &action::Kind),
                      jsonField("projectType", &action::ProjectType),
                      jsonField("ram", &action::RAM),
                      jsonField("enabled", &action::Enabled),
                      jsonField("clientId", &action::ClientID),
                      jsonField("leaveGameRunning", &action::LeaveGameRunning),
                      jsonField("items", &action::Items),
                      jsonField("withRequired", &action::WithRequired)};
  }
};

}  // namespace kestro
