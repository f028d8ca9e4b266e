// Our Linux layer for what the Windows shell opens: the page in an application window through
// $BROWSER or an installed Chromium-family browser, everything else through xdg-open.
#include <unistd.h>

#include <vector>

#include "base/desktop_open.h"
#include "base/detached_process.h"
#include "base/environment.h"

namespace kestro {

namespace {

std::vector<std::string> splitWords(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  for (char c : command) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// $BROWSER is a colon-separated list of commands; "%s" stands for the URL, else it is appended.
status openWithBrowserVariable(const std::string& url) {
  std::string list = environmentVariable("BROWSER");
  if (list.empty()) return fail("BROWSER is not set");
  error last = makeError("BROWSER is empty");
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(start, end - start);
    start = end + 1;
    // A path to a program may itself hold spaces; only a command line is split into words.
    auto words = access(entry.c_str(), X_OK) == 0 ? std::vector<std::string>{entry} : splitWords(entry);
    if (words.empty()) continue;
    bool placed = false;
    for (auto& word : words) {
      if (auto at = word.find("%s"); at != std::string::npos) {
        word.replace(at, 2, url);
        placed = true;
      }
    }
    if (!placed) words.push_back(url);
    auto started = spawnDetached(words);
    if (started) return ok;
    last = started.error();
  }
  return fail(last);
}

bool executableOnPath(const std::string& name, std::string& found) {
  std::string path = environmentVariable("PATH");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string folder = path.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) continue;
    std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) {
      found = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace

status openInterface(const std::string& url) {
  // The user's own choice wins, as on every Unix desktop.
  if (!environmentVariable("BROWSER").empty()) {
    if (openWithBrowserVariable(url)) return ok;
  }
  // An application window without browser controls, as Edge's --app mode gives on Windows.
  for (const char* name : {"chromium", "chromium-browser", "microsoft-edge", "microsoft-edge-stable",
                           "google-chrome", "google-chrome-stable"}) {
    std::string program;
    if (executableOnPath(name, program) && spawnDetached({program, "--app=" + url})) return ok;
  }
  return shellOpen(url);
}

status shellOpen(const std::string& target) {
  if (target.find('\0') != std::string::npos) return fail("invalid argument: NUL in target");
  if (target.starts_with("http://") || target.starts_with("https://")) {
    if (!environmentVariable("BROWSER").empty() && openWithBrowserVariable(target)) return ok;
  }
  if (!spawnDetached({"xdg-open", target})) return fail(std::string(openFailedText));
  return ok;
}

status explorer(const std::string& argument) {
  // There is no Explorer here; the desktop's opener is the nearest thing.
  return spawnDetached({"xdg-open", argument});
}

}  // namespace kestro
