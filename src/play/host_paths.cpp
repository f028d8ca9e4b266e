/*
 * Writes paths as text for a given platform and works out by text alone how to get from one folder
 * to another. Both paths are taken apart into a volume and cleaned names; if either can't be
 * parsed or the volumes differ, the full target text is the answer. The platform passed in picks
 * the separators and the parsing rules.
 */
#include "play/host_paths.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "base/utf8_path.h"

namespace kestro {

namespace {

// An absolute path taken apart: the volume it lives on and its folder names after cleaning.
struct absolutePath {
  // Volumes are compared exactly, so lower-casing is what makes "C:" and "c:" the same drive; the
  // names in elements keep their case.
  std::string volume;  // "" on POSIX; "c:" or "\\server\share" style on Windows, lower-cased
  std::vector<std::string> elements;
};

bool isWindowsSeparator(char c) { return c == '\\' || c == '/'; }

enum class separators { windows, posix };  // "\\" and "/", or "/" alone

// Splits on the separators and resolves "." and ".." by text; ".." at the root stays at the root,
// as it does when the system resolves the path.
std::vector<std::string> cleanElements(std::string_view text, separators kind) {
  // The text "a/../../b/./c" gives "b" and "c": the first ".." removes "a", the second finds
  // nothing to remove.
  std::vector<std::string> elements;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() &&
           !(kind == separators::windows ? isWindowsSeparator(text[end]) : text[end] == '/'))
      ++end;
    std::string_view element = text.substr(start, end - start);
    if (element == "..") {
      if (!elements.empty()) elements.pop_back();
    } else if (!element.empty() && element != ".") {
      elements.emplace_back(element);
    }
    start = end + 1;
  }
  return elements;
}

// The first separated piece of text and what follows its separator.
std::pair<std::string_view, std::string_view> firstElement(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && !isWindowsSeparator(text[end])) ++end;
  return {text.substr(0, end), end < text.size() ? text.substr(end + 1) : std::string_view{}};
}

std::optional<absolutePath> parseWindows(std::string_view text) {
  auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (text.size() >= 3 && isLetter(text[0]) && text[1] == ':' && isWindowsSeparator(text[2]))
    return absolutePath{lowerASCII(text.substr(0, 2)), cleanElements(text.substr(3), separators::windows)};
  if (text.size() < 3 || !isWindowsSeparator(text[0]) || !isWindowsSeparator(text[1]) ||
      isWindowsSeparator(text[2]))
    return std::nullopt;  // relative, rooted without a drive ("\x"), or drive-relative ("C:x")

  std::string_view rest = text.substr(2);
  std::string volume = "\\\\";
  // "\\?\" and "\\.\" name a device: "\\?\C:", or "\\?\UNC\server\share" for a share.
  if (rest.size() >= 2 && (rest[0] == '?' || rest[0] == '.') && isWindowsSeparator(rest[1])) {
    // The device prefix stays in the volume, so "\\?\C:\x" and "C:\x" count as different volumes
    // and get no relative path.
    volume += rest[0];
    volume += '\\';
    rest = rest.substr(2);
    auto [device, afterDevice] = firstElement(rest);
    if (device.empty()) return std::nullopt;
    volume += lowerASCII(device);
    rest = afterDevice;
    if (!equalsIgnoringCase(device, "UNC"))
      return absolutePath{volume, cleanElements(rest, separators::windows)};
    volume += '\\';
  }
  // Server and share together are the root that ".." can't climb above: "\\Srv\Data\a\b" has the
  // volume "\\srv\data" and the names "a" and "b". After a "UNC" device they are added behind its
  // prefix.
  auto [server, afterServer] = firstElement(rest);
  auto [share, afterShare] = firstElement(afterServer);
  if (server.empty() || share.empty()) return std::nullopt;
  volume += lowerASCII(server);
  volume += '\\';
  volume += lowerASCII(share);
  return absolutePath{volume, cleanElements(afterShare, separators::windows)};
}

std::optional<absolutePath> parsePOSIX(std::string_view text) {
  if (text.empty() || text.front() != '/') return std::nullopt;
  return absolutePath{"", cleanElements(text, separators::posix)};
}

}  // namespace

bool usesWindowsPaths(const hostPlatform& platform) { return platform.osName == "windows"; }

std::string hostPathText(const std::filesystem::path& path, const hostPlatform& platform) {
  std::string text = utf8Path(path);
  if (usesWindowsPaths(platform)) std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

std::string relativePathText(const std::filesystem::path& base, const std::filesystem::path& target,
                             const hostPlatform& platform) {
  const bool windows = usesWindowsPaths(platform);
  std::string targetText = hostPathText(target, platform);
  const std::string baseText = hostPathText(base, platform);
  auto from = windows ? parseWindows(baseText) : parsePOSIX(baseText);
  auto to = windows ? parseWindows(targetText) : parsePOSIX(targetText);
  if (!from || !to || from->volume != to->volume) return targetText;

  // Counts the leading names both paths share. Case matters on Windows too: a name that differs
  // only in case ends the shared part, and the result goes up and down again.
  std::size_t common = 0;
  while (common < from->elements.size() && common < to->elements.size() &&
         from->elements[common] == to->elements[common])
    ++common;
  const char separator = windows ? '\\' : '/';
  std::string relative;
  auto append = [&](std::string_view element) {
    if (!relative.empty()) relative += separator;
    relative += element;
  };
  // One ".." for each base name that isn't shared, then the rest of the target: from "C:\a\b" to
  // "C:\a\c\d" this gives "..\c\d".
  for (std::size_t i = common; i < from->elements.size(); ++i) append("..");
  for (std::size_t i = common; i < to->elements.size(); ++i) append(to->elements[i]);
  // Nothing was added when base and target are the same folder; an empty text would name no path.
  return relative.empty() ? "." : relative;
}

}  // namespace kestro
