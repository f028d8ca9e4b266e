/*
 * Keeps per-mod decisions in one JSON file per profile. Both setters refuse locked rows, then go
 * through one read, change and write of the whole file, so a change to one mod carries the others'
 * entries along. A failure at any step comes back as an error in place of the notice.
 */
#include "content/mod_holds.h"

#include <functional>

#include "base/files.h"
#include "base/korean_particles.h"

namespace kestro {

namespace {

// Rewrites one row's choice; a choice back at the default leaves the file, so it lists only
// decisions the player made.
result<modChoices> changeChoice(const dataPaths& paths, std::string_view profileID, const modStatus& row,
                                const std::function<void(modChoice&)>& change) {
  auto choices = readModChoices(paths, profileID);
  if (!choices) return fail(choices.error());
  // Indexing inserts a default entry for a row without one, so the change has something to work
  // on.
  modChoice& choice = choices->Mods[choiceKey(row)];
  change(choice);
  // With Held true and Beta false, releasing the hold clears both and drops the entry; with Beta
  // true it stays.
  if (!choice.Held && !choice.Beta) choices->Mods.erase(choiceKey(row));
  if (auto written = writeJSON(paths.modHoldsFile(profileID), *choices); !written)
    return fail(written.error());
  return choices;
}

}  // namespace

std::string choiceKey(const modStatus& row) { return row.ID.empty() ? row.File : row.ID; }

modChoice modChoices::of(const modStatus& row) const {
  // A lookup by find adds no entry, unlike indexing.
  auto found = Mods.find(choiceKey(row));
  return found == Mods.end() ? modChoice{} : found->second;
}

result<modChoices> readModChoices(const dataPaths& paths, std::string_view profileID) {
  modChoices choices;
  auto read = readJSON(paths.modHoldsFile(profileID), choices);
  if (!read) {
    // Only a missing file reads as empty. Treating other failures so would let the next change
    // overwrite the stored decisions.
    if (read.error().is(errorKind::notFound)) return modChoices{};
    return fail(wrapError("고정한 모드 목록을 읽지 못했어요", read.error()));
  }
  return choices;
}

result<std::string> setModHeld(const dataPaths& paths, std::string_view profileID, const modStatus& row,
                               bool held) {
  if (row.Locked) return fail("클라이언트에 포함된 모드는 고정할 수 없어요.");
  auto changed = changeChoice(paths, profileID, row, [held](modChoice& choice) { choice.Held = held; });
  if (!changed) return fail(changed.error());
  if (held) return withParticle(row.Name, particle::object) + " 지금 버전으로 고정했어요.";
  return withParticle(row.Name, particle::topic) + " 이제 업데이트를 받아요.";
}

result<std::string> setModBeta(const dataPaths& paths, std::string_view profileID, const modStatus& row,
                               bool beta) {
  if (row.Locked) return fail("클라이언트에 포함된 모드는 바꿀 수 없어요.");
  auto changed = changeChoice(paths, profileID, row, [beta](modChoice& choice) { choice.Beta = beta; });
  if (!changed) return fail(changed.error());
  if (beta) return withParticle(row.Name, particle::topic) + " 베타 버전도 업데이트로 받아요.";
  return withParticle(row.Name, particle::topic) + " 정식 버전만 업데이트로 받아요.";
}

}  // namespace kestro
