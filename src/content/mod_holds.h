// What the player decided about single mods of a profile: mods held at their version, which
// "update all" never offers or changes, and mods allowed to update to pre-releases. Kept per
// profile in the data directory, keyed by the mod's id (its file name when the JAR names none),
// so a decision outlives the file it was made on.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "content/data_paths.h"
#include "content/mod_status.h"

namespace kestro {

struct modChoice {
  bool Held = false;  // "버전 고정": never offered an update, never changed by "update all"
  bool Beta = false;  // updates may be beta versions, not only releases

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("held", &modChoice::Held), jsonField("beta", &modChoice::Beta)};
  }
};

struct modChoices {
  std::map<std::string, modChoice> Mods;

  static constexpr auto jsonFields() { return std::tuple{jsonField("mods", &modChoices::Mods)}; }

  // The choice for a row; the default (not held, releases only) when none was made.
  modChoice of(const modStatus& row) const;
};

// The key a row's choice is stored under.
std::string choiceKey(const modStatus& row);

// The profile's choices; none made yet reads as empty.
result<modChoices> readModChoices(const dataPaths& paths, std::string_view profileID);

// Holds or releases the row's mod, or allows or forbids it pre-releases, and returns the notice.
result<std::string> setModHeld(const dataPaths& paths, std::string_view profileID, const modStatus& row,
                               bool held);
result<std::string> setModBeta(const dataPaths& paths, std::string_view profileID, const modStatus& row,
                               bool beta);

}  // namespace kestro
