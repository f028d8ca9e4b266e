#include "content/mod_requirements.h"

#include <algorithm>

namespace kestro {

namespace {

bool holds(const std::vector<std::size_t>& rows, std::size_t row) {
  return std::find(rows.begin(), rows.end(), row) != rows.end();
}

bool answersTo(const modStatus& row, std::string_view id) {
  return row.ID == id || std::find(row.Provides.begin(), row.Provides.end(), id) != row.Provides.end();
}

// The row a requirement is met by when it is switched on: one that loads already, else the first.
std::size_t preferredRow(const std::vector<modStatus>& rows, const modRequirement& need) {
  for (std::size_t row : need.Rows)
    if (loadsAtLaunch(rows[row])) return row;
  return need.Rows.front();
}

}  // namespace

bool isPlatformDependency(std::string_view id) {
  return id == "minecraft" || id == "java" || id == "fabricloader";
}

std::vector<std::vector<modRequirement>> requirementsOf(const std::vector<modStatus>& rows) {
  std::vector<std::vector<modRequirement>> needs(rows.size());
  for (std::size_t at = 0; at < rows.size(); ++at) {
    const modStatus& mod = rows[at];
    if (mod.Locked) continue;
    auto& own = needs[at];
    // Two records of one need (a mod id and Modrinth's project) name the same rows once.
    auto add = [&](std::string name, std::vector<std::size_t> found) {
      for (const auto& known : own)
        for (std::size_t row : found)
          if (holds(known.Rows, row)) return;
      if (!found.empty()) name = rows[found.front()].Name;
      own.push_back({std::move(name), std::move(found)});
    };
    std::vector<std::string> depends = mod.Depends;
    // The launcher's own rule since Mod Menu was first managed here: it needs Fabric API.
    if (mod.ID == "modmenu") depends.push_back("fabric-api");
    for (const auto& id : depends) {
      if (isPlatformDependency(id) || answersTo(mod, id)) continue;
      std::vector<std::size_t> found;
      for (std::size_t other = 0; other < rows.size(); ++other)
        if (other != at && answersTo(rows[other], id)) found.push_back(other);
      // An id nothing here answers to may be built into another mod in a way the folder does not
      // show; only Modrinth's records say for certain that something is missing.
      if (!found.empty()) add(id, std::move(found));
    }
    for (const auto& dependency : mod.SourceRequires) {
      if (dependency.ProjectID.empty() || dependency.ProjectID == mod.ProjectID) continue;
      std::vector<std::size_t> found;
      for (std::size_t other = 0; other < rows.size(); ++other)
        if (other != at && rows[other].ProjectID == dependency.ProjectID) found.push_back(other);
      // A copy of the project that did not come from Modrinth (the client runtime's from another
      // host, a JAR built by hand) carries the project's slug as its mod id more often than not.
      if (found.empty() && !dependency.ProjectSlug.empty())
        for (std::size_t other = 0; other < rows.size(); ++other)
          if (other != at && rows[other].ID == dependency.ProjectSlug) found.push_back(other);
      add(dependency.ProjectTitle.empty() ? dependency.ProjectID : dependency.ProjectTitle, std::move(found));
    }
  }
  return needs;
}

void linkRequirements(std::vector<modStatus>& rows) {
  const auto needs = requirementsOf(rows);
  for (auto& row : rows) {
    row.Requires.clear();
    row.RequiredBy.clear();
  }
  auto linkTo = [&](std::size_t row) {
    const modStatus& mod = rows[row];
    return modLink{mod.Name, mod.File, loadsAtLaunch(mod), mod.Locked};
  };
  for (std::size_t at = 0; at < rows.size(); ++at) {
    for (const auto& need : needs[at]) {
      if (need.Rows.empty()) {
        rows[at].Requires.push_back(modLink{need.Name, "", false, false});
        continue;
      }
      rows[at].Requires.push_back(linkTo(preferredRow(rows, need)));
      for (std::size_t row : need.Rows) {
        modLink by = linkTo(at);
        auto& list = rows[row].RequiredBy;
        if (std::find(list.begin(), list.end(), by) == list.end()) list.push_back(std::move(by));
      }
    }
  }
}

std::vector<std::size_t> dependentsOf(const std::vector<modStatus>& rows,
                                      const std::vector<std::vector<modRequirement>>& needs,
                                      const std::set<std::size_t>& leaving) {
  std::vector<std::size_t> dependents;
  for (std::size_t at = 0; at < rows.size(); ++at) {
    if (leaving.contains(at) || !loadsAtLaunch(rows[at])) continue;
    for (const auto& need : needs[at]) {
      bool touched =
          std::any_of(need.Rows.begin(), need.Rows.end(), [&](std::size_t r) { return leaving.contains(r); });
      bool standIn = std::any_of(need.Rows.begin(), need.Rows.end(), [&](std::size_t r) {
        return !leaving.contains(r) && loadsAtLaunch(rows[r]);
      });
      if (touched && !standIn) {
        dependents.push_back(at);
        break;
      }
    }
  }
  return dependents;
}

std::vector<std::size_t> switchedOffRequirements(const std::vector<modStatus>& rows,
                                                 const std::vector<std::vector<modRequirement>>& needs,
                                                 std::size_t row) {
  std::vector<std::size_t> switching;
  std::vector<std::size_t> pending{row};
  std::set<std::size_t> seen{row};
  while (!pending.empty()) {
    const std::size_t at = pending.back();
    pending.pop_back();
    for (const auto& need : needs[at]) {
      if (need.Rows.empty()) continue;
      const std::size_t chosen = preferredRow(rows, need);
      if (loadsAtLaunch(rows[chosen]) || holds(switching, chosen)) continue;
      bool comingOn =
          std::any_of(need.Rows.begin(), need.Rows.end(), [&](std::size_t r) { return holds(switching, r); });
      if (comingOn || rows[chosen].Locked) continue;
      switching.push_back(chosen);
      if (seen.insert(chosen).second) pending.push_back(chosen);
    }
  }
  return switching;
}

std::vector<std::size_t> orphansOf(const std::vector<modStatus>& rows,
                                   const std::vector<std::vector<modRequirement>>& needs,
                                   const std::set<std::size_t>& leaving) {
  // A mod only the leaving ones needed leaves the next round too, so what only it needed is found
  // as well.
  std::set<std::size_t> gone = leaving;
  std::vector<std::size_t> orphans;
  for (bool found = true; found;) {
    found = false;
    for (std::size_t candidate = 0; candidate < rows.size(); ++candidate) {
      if (gone.contains(candidate) || rows[candidate].Locked) continue;
      bool neededByLeaving = false, neededByOthers = false;
      for (std::size_t at = 0; at < rows.size(); ++at)
        for (const auto& need : needs[at])
          if (holds(need.Rows, candidate)) (gone.contains(at) ? neededByLeaving : neededByOthers) = true;
      if (neededByLeaving && !neededByOthers) {
        orphans.push_back(candidate);
        gone.insert(candidate);
        found = true;
      }
    }
  }
  return orphans;
}

std::string joinNames(const std::vector<modStatus>& rows, const std::vector<std::size_t>& which) {
  std::string names;
  for (std::size_t row : which) {
    if (!names.empty()) names += ", ";
    names += rows[row].Name;
  }
  return names;
}

}  // namespace kestro
