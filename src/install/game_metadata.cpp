#include "install/game_metadata.h"

namespace kestro {

status normalizeArguments(gameMetadata& meta) {
  if (meta.Arguments.Game.empty() && !meta.MinecraftArguments.empty()) {
    auto game = legacyGameArguments(meta.MinecraftArguments);
    if (!game) return fail(game.error());
    meta.Arguments.Game = std::move(*game);
    // Versions of the single-line era name no JVM arguments; these three are what they need.
    meta.Arguments.JVM = {jsonValue("-Djava.library.path=${natives_directory}"), jsonValue("-cp"),
                          jsonValue("${classpath}")};
  }
  if (meta.Arguments.Game.empty() || meta.Arguments.JVM.empty())
    return fail("이 버전의 실행 인수를 찾을 수 없어요.");
  return ok;
}

}  // namespace kestro
