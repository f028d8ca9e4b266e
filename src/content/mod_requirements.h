// What the mods of a profile's list need from one another: by the mod ids of fabric.mod.json's
// "depends" (answered by a mod's own id, its "provides" and its nested modules) and by the
// required dependencies Modrinth lists for the version of its file (answered by a file of that
// project). The guard of switching off and removing, the offer to switch on what a mod needs and
// the mods a removal leaves without purpose all read it.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "content/mod_status.h"

namespace kestro {

// One thing a row needs: the rows that would satisfy it, any one of them loading being enough;
// none when only Modrinth names it and nothing installed is of its project.
struct modRequirement {
  std::string Name;  // the first satisfying row's name, else Modrinth's title of the project
  std::vector<std::size_t> Rows;
};

// The ids a Fabric mod may depend on that no file of the folder provides: the game, Java and the
// loader itself.
bool isPlatformDependency(std::string_view id);

// For every row of the list (same positions), what it requires. The client runtime's rows
// require nothing here; they only satisfy.
std::vector<std::vector<modRequirement>> requirementsOf(const std::vector<modStatus>& rows);

// Fills each row's Requires and RequiredBy from requirementsOf.
void linkRequirements(std::vector<modStatus>& rows);

// The rows that load at the next launch, are not leaving, and need one of the leaving rows that
// no other loading row outside leaving can stand in for: the mods that would break.
std::vector<std::size_t> dependentsOf(const std::vector<modStatus>& rows,
                                      const std::vector<std::vector<modRequirement>>& needs,
                                      const std::set<std::size_t>& leaving);

// The switched-off rows that must be switched on with row so that everything it needs loads,
// following what those need in turn; each requirement is met by its first installed row.
std::vector<std::size_t> switchedOffRequirements(const std::vector<modStatus>& rows,
                                                 const std::vector<std::vector<modRequirement>>& needs,
                                                 std::size_t row);

// The user's rows that a leaving row requires and that nothing else installed requires: what a
// removal leaves without purpose.
std::vector<std::size_t> orphansOf(const std::vector<modStatus>& rows,
                                   const std::vector<std::vector<modRequirement>>& needs,
                                   const std::set<std::size_t>& leaving);

// "A", "A, B": names as one list, for a sentence.
std::string joinNames(const std::vector<modStatus>& rows, const std::vector<std::size_t>& which);

}  // namespace kestro
