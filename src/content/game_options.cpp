#include "content/game_options.h"

#include <array>

#include "base/files.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view optionsName = "options.txt";

// Whether a source can be taken: missing, a link, a folder or an outsized file is passed over;
// any other failure to look at it is an error.
result<bool> usableSource(const fs::path& source) {
  auto type = entryType(source);
  if (!type) {
    if (type.error().is(errorKind::notFound)) return false;
    return fail(type.error());
  }
  if (*type != fs::file_type::regular) return false;
  std::error_code code;
  auto size = fs::file_size(source, code);
  if (code) return fail(fileError("stat", source, code));
  return size <= gameOptionsLimit;
}

}  // namespace

status inheritGameOptions(const dataPaths& paths, const profile& p) {
  const fs::path target = paths.gameDir(p.ID) / optionsName;
  if (auto type = entryType(target); type) {
    return ok;
  } else if (!type.error().is(errorKind::notFound)) {
    return fail(type.error());
  }

  // The built-in profiles first: a player who set up the launcher's own Fabric or vanilla game
  // wants those settings rather than whatever the official game last saved.
  const std::array<fs::path, 3> sources{paths.gameDir("fabric") / optionsName,
                                        paths.gameDir("vanilla") / optionsName,
                                        paths.minecraft / optionsName};
  for (const fs::path& source : sources) {
    auto usable = usableSource(source);
    if (!usable) return fail(usable.error());
    if (!*usable) continue;
    // The limit again: the file may have grown since it was measured.
    auto bytes = readFile(source, gameOptionsLimit);
    if (!bytes) return fail(bytes.error());
    // A profile that was never installed has no folder yet; the runtime agent's install asks
    // for the settings before it writes anything there.
    if (auto made = createPrivateDirectories(target.parent_path()); !made) return made;
    auto created = createNewFile(target, [&](std::FILE* handle) { return writeAll(handle, *bytes, target); });
    // Something appeared there meanwhile (the game, another copy): that file wins.
    if (!created && created.error().is(errorKind::alreadyExists)) return ok;
    return created;
  }
  return ok;
}

}  // namespace kestro
