#include "content/local_import.h"

#include <algorithm>
#include <vector>

#include "base/file_removal.h"
#include "base/files.h"
#include "base/korean_particles.h"
#include "base/text.h"
#include "base/utf8_path.h"

namespace kestro {

namespace fs = std::filesystem;

status copyNewGameFile(const fs::path& source, const fs::path& destination) {
  auto type = entryType(source);
  if (!type) return fail(type.error());
  if (*type != fs::file_type::regular) return ok;
  auto input = openForReading(source);
  if (!input) return fail(input.error());
  return createNewFile(destination, [&](std::FILE* handle) -> status {
    char buffer[64 * 1024];
    for (;;) {
      auto got = readSome(input->get(), buffer, source);
      if (!got) return fail(got.error());
      if (*got == 0) return ok;
      if (auto written = writeAll(handle, std::string_view(buffer, *got), destination); !written)
        return written;
    }
  });
}

result<std::size_t> copyTreeInto(const fs::path& source, const fs::path& copy, const copyLeaveOut& leaveOut) {
  std::error_code code;
  std::size_t skipped = 0;
  // Links to folders are not followed: a tree that links elsewhere must not pull that place in.
  fs::recursive_directory_iterator walk(source, fs::directory_options::none, code);
  if (code) return fail(fileError("open", source, code));
  for (; walk != fs::recursive_directory_iterator(); walk.increment(code)) {
    if (code) return fail(fileError("read", source, code));
    const fs::directory_entry& entry = *walk;
    const fs::path relative = entry.path().lexically_relative(source);
    const fs::path inside = copy / relative;
    auto type = entry.symlink_status(code).type();
    if (code) return fail(fileError("lstat", entry.path(), code));
    if (leaveOut && leaveOut(relative)) {
      if (type == fs::file_type::directory) walk.disable_recursion_pending();
      continue;
    }
    if (type == fs::file_type::directory) {
      if (auto made = createPrivateDirectories(inside); !made) return fail(made.error());
      continue;
    }
    if (type != fs::file_type::regular) {
      ++skipped;
      continue;
    }
    if (auto copied = copyNewGameFile(entry.path(), inside); !copied) return fail(copied.error());
  }
  if (code) return fail(fileError("read", source, code));
  return skipped;
}

status copyWorld(const fs::path& source, const fs::path& target, const fs::path& saves) {
  auto copy = createTemporaryFolder(saves, worldCopyPrefix);
  if (!copy) return fail(copy.error());
  auto outcome = [&]() -> status {
    try {
      // The game's lock of a world in use means nothing in another folder and would keep the
      // copy from opening if the game had died holding it.
      auto filled = copyTreeInto(
          source, *copy, [](const fs::path& relative) { return relative.filename() == "session.lock"; });
      if (!filled) return fail(filled.error());
    } catch (const fs::filesystem_error& e) {
      // The walk asks with error codes; this keeps a library call that still throws from
      // leaving the copy folder behind or ending the whole import.
      return fail(e.what());
    }
    // Another copy (or the game) may have made the world meanwhile: that one is kept.
    auto existing = entryType(target);
    if (existing) return fail("대상 월드 폴더가 이미 있어요 (" + utf8Path(target.filename()) + ").");
    if (!existing.error().is(errorKind::notFound)) return fail(existing.error());
    std::error_code code;
    fs::rename(*copy, target, code);
    if (code) return fail(fileError("rename", *copy, code));
    return ok;
  }();
  // After a successful rename there is nothing left to remove.
  (void)removeTree(*copy);
  return outcome;
}

result<std::string> importLocalGame(const dataPaths& paths, const profile& p) {
  const fs::path folder = paths.gameDir(p.ID);
  if (auto made = createPrivateDirectories(folder); !made) return fail(made.error());

  for (const char* name : {"options.txt", "servers.dat"}) {
    auto copied = copyNewGameFile(paths.minecraft / name, folder / name);
    // The profile's own file stays, and a file the official game lacks is simply not there.
    if (!copied && !copied.error().is(errorKind::alreadyExists) && !copied.error().is(errorKind::notFound))
      return fail(copied.error());
  }

  const fs::path officialSaves = paths.minecraft / "saves";
  std::vector<fs::path> worlds;
  std::error_code code;
  fs::directory_iterator walk(officialSaves, code);
  if (code == std::errc::no_such_file_or_directory)
    return std::string(
        "기본 Minecraft 폴더에서 찾은 설정·서버 목록을 가져왔어요. 가져올 월드 폴더는 없어요.");
  if (code) return fail(fileError("open", officialSaves, code));
  for (; walk != fs::directory_iterator(); walk.increment(code)) {
    if (code) break;
    std::error_code typeCode;
    // A link that points at a folder is not a world of this folder.
    if (walk->symlink_status(typeCode).type() == fs::file_type::directory && !typeCode)
      worlds.push_back(walk->path());
  }
  if (code) return fail(fileError("read", officialSaves, code));
  std::ranges::sort(worlds, [](const fs::path& a, const fs::path& b) {
    return utf8Path(a.filename()) < utf8Path(b.filename());
  });

  const fs::path saves = folder / "saves";
  if (auto made = createPrivateDirectories(saves); !made) return fail(made.error());
  int copied = 0;
  // A world that cannot be copied (a path too long for this folder, a file that cannot be read)
  // is named and left out; the worlds after it still come.
  std::string failures;
  for (const fs::path& world : worlds) {
    // Only a single name from the listing reaches the profile folder, never a path.
    const fs::path target = saves / world.filename();
    auto existing = entryType(target);
    if (existing) continue;  // the profile's own world of that name stays as it is
    if (!existing.error().is(errorKind::notFound)) return fail(existing.error());
    if (auto done = copyWorld(world, target, saves); !done) {
      if (!failures.empty()) failures += " ";
      failures += wrapError("월드 " + withParticle(utf8Path(world.filename()), particle::object) +
                                " 복사하지 못했어요",
                            done.error())
                      .text;
      continue;
    }
    ++copied;
  }
  if (!failures.empty()) {
    if (copied > 0) failures += " 다른 월드 " + std::to_string(copied) + "개는 가져왔어요.";
    return fail(failures);
  }
  return "로컬 설정·서버 목록을 확인했고, 싱글플레이 월드 " + std::to_string(copied) + "개를 가져왔어요.";
}

namespace {

// The Windows reading of a path, cleaned: "\" separators, the volume (a drive letter or a UNC
// server and share) kept, "." and ".." resolved, no repeated or trailing separator.
std::string cleanWindowsPath(std::string_view path) {
  std::string text(path);
  std::ranges::replace(text, '/', '\\');
  std::size_t start = 0;
  if (text.size() >= 2 && text[1] == ':' &&
      ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) {
    start = 2;
  } else if (text.starts_with("\\\\")) {
    // \\server\share: both names belong to the volume.
    std::size_t server = text.find('\\', 2);
    std::size_t share = server == std::string::npos ? std::string::npos : text.find('\\', server + 1);
    start = share == std::string::npos ? text.size() : share;
  }
  const std::string volume = text.substr(0, start);
  std::string_view rest = std::string_view(text).substr(start);
  const bool rooted = rest.starts_with('\\');

  std::vector<std::string_view> elements;
  while (!rest.empty()) {
    std::size_t end = rest.find('\\');
    std::string_view element = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!elements.empty() && elements.back() != "..") {
        elements.pop_back();
        continue;
      }
      if (rooted) continue;  // nothing climbs above a root
    }
    elements.push_back(element);
  }
  std::string cleaned = volume;
  if (rooted) cleaned += '\\';
  for (std::size_t index = 0; index < elements.size(); ++index) {
    if (index > 0) cleaned += '\\';
    cleaned += elements[index];
  }
  if (cleaned.empty()) return ".";
  return cleaned;
}

}  // namespace

bool samePath(std::string_view first, std::string_view second) {
  return equalsIgnoringCase(cleanWindowsPath(first), cleanWindowsPath(second));
}

}  // namespace kestro
