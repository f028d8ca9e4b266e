#include "app/session.h"

#include "app/launcher.h"
#include "base/files.h"
#include "base/platform.h"
#include "net/http.h"

namespace kestro {

namespace fs = std::filesystem;

fs::path sessionDirectory(const fs::path& dataDir) { return dataDir / "session"; }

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
