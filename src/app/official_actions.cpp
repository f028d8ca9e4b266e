// The actions of the official Minecraft Launcher and of the import from its game folder.
#include "app/action_table.h"

namespace kestro {

void addOfficialActions(actionTable& table) {
  // Not in this build yet: each answers so rather than pretending to succeed. Their guards are
  // those of the finished actions, so the page hears the same refusals.
  for (std::string name : {"official-prepare", "official-play"})
    table.add({.name = name,
               .needsProfile = true,
               .job = jobGuard::profileIdle,
               .jobRefusal = std::string(profileBusyRefusal),
               .handler = [](actionCall&) { return notInThisBuild(); }});
  table.add({.name = "import-local-game", .needsProfile = true, .handler = [](actionCall&) {
               return notInThisBuild();
             }});
}

}  // namespace kestro
