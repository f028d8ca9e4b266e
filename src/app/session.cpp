#include "app/session.h"

#include <thread>

#include "app/launcher.h"
#include "base/file_removal.h"
#include "base/files.h"
#include "net/http.h"

namespace kestro {

namespace fs = std::filesystem;

fs::path sessionDirectory(const fs::path& dataDir) { return dataDir / "session"; }

// Our prefix, and no number after it: the sweep of leftover temporary files never takes it.
fs::path dataDirectoryLockFile(const fs::path& dataDir) { return dataDir / ".kestro-lock"; }

result<bool> existingSession(const fs::path& dataDir, const urlOpener& open) {
  // The file holds a short URL; anything much longer is not ours, and like any other content
  // that names no copy of ours it leaves the folder to be judged by its age.
  auto stored = readFile(sessionDirectory(dataDir) / "url", sessionFileLimit);
  if (!stored) {
    if (stored.error().is(errorKind::notFound) || stored.error().is(errorKind::tooLarge)) return false;
    return fail(stored.error());
  }
  const std::string& url = *stored;
  if (!url.starts_with("http://127.0.0.1:")) return false;

  // A separate client: the probe has its own short deadline and talks plain HTTP on loopback.
  httpSettings settings;
  settings.timeout = sessionProbeTimeout;
  settings.restrictRedirects = false;
  httpClient probe(settings);
  httpRequest request;
  request.url = url + "/health";
  auto answer = probe.send(request, {}, 0);
  if (!answer) return false;
  std::string version = answer->header("X-Kestro-Launcher");
  if (version.empty()) return false;  // something else answers on that port
  if (version != programVersion) return fail("기존 Ulvo 클라이언트를 종료한 후 새 버전을 실행해 주세요.");
  if (auto opened = open(url); !opened) return fail(opened.error());
  return true;
}

result<std::optional<folderLock>> claimDataDirectory(const fs::path& dataDir, const urlOpener& open,
                                                     std::chrono::milliseconds patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (true) {
    auto lock = folderLock::take(dataDirectoryLockFile(dataDir));
    if (!lock) return fail(wrapError("데이터 폴더를 잠글 수 없어요", lock.error()));
    // Even with the lock taken a copy may answer: a build from before the lock, which takes
    // none. It is treated as a running copy, as it always was.
    auto handled = existingSession(dataDir, open);
    if (!handled) return fail(handled.error());
    if (*handled) return std::nullopt;
    if (*lock) return std::move(*lock);
    // The holder lives but does not answer: it is between taking the lock and serving, or it
    // has closed its server and is still ending. Its session folder is its own to remove.
    if (std::chrono::steady_clock::now() >= until) return fail(std::string(stillStoppingText));
    std::this_thread::sleep_for(dataDirectoryRetryDelay);
  }
}

result<fs::path> acquireSession(const fs::path& dataDir, const std::string& baseURL) {
  fs::path folder = sessionDirectory(dataDir);
  std::error_code code;
  if (!fs::create_directory(folder, code)) {
    if (code) return fail(fileError("mkdir", folder, code));
    // It exists. A fresh folder means another copy is between claiming it and answering.
    auto modified = fs::last_write_time(folder, code);
    if (code) return fail(fileError("stat", folder, code));
    if (fs::file_time_type::clock::now() - modified < sessionStartingWindow)
      return fail("Ulvo 클라이언트가 이미 시작 중입니다.");
    if (auto removed = removeTree(folder); !removed) return fail(removed.error());
    if (!fs::create_directory(folder, code)) return fail(fileError("mkdir", folder, code));
  }
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, code);
  if (auto written = atomicWrite(folder / "url", baseURL); !written) {
    (void)removeTree(folder);
    return fail(written.error());
  }
  return folder;
}

}  // namespace kestro
