#include "base/patterns.h"

#include <algorithm>

#include <re2/re2.h>

namespace kestro {

namespace {

// Built on first use and never freed, so no pattern is destroyed while another thread matches.
const RE2& compiled(const char* pattern) { return *new RE2(pattern); }

bool fullMatch(const RE2& pattern, std::string_view text) {
  // Pointer and length go together, so the text needs no terminating NUL and is not copied.
  return RE2::FullMatch(re2::StringPiece(text.data(), text.size()), pattern);
}

}  // namespace

// Checked by hand: a plan checks one digest for each of thousands of files, and the pattern
// machinery cost a warm install's planning several milliseconds for forty hexadecimal digits.
bool isSHA1Hex(std::string_view text) {
  auto hex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  return text.size() == 40 && std::ranges::all_of(text, hex);
}

bool isSHA256Hex(std::string_view text) {
  static const RE2& pattern = compiled("(?i)^[a-f0-9]{64}$");
  return fullMatch(pattern, text);
}

bool isSHA512Hex(std::string_view text) {
  static const RE2& pattern = compiled("(?i)^[a-f0-9]{128}$");
  return fullMatch(pattern, text);
}

bool isJavaClassName(std::string_view text) {
  // The repeated group demands at least one dot: "a.Main" passes, "Main" and "a..Main" fail.
  static const RE2& pattern = compiled(R"(^[a-zA-Z0-9_$]+(?:\.[a-zA-Z0-9_$]+)+$)");
  return fullMatch(pattern, text);
}

bool isSafeToken(std::string_view text) {
  // The first character must be a letter or digit, which refuses "..", ".x" and "-x"; 1 + 127 caps
  // the length at 128.
  static const RE2& pattern = compiled(R"(^[A-Za-z0-9][A-Za-z0-9_.+-]{0,127}$)");
  return fullMatch(pattern, text);
}

bool isGameVersion(std::string_view text) {
  static const RE2& pattern = compiled(R"(^[0-9]+\.[0-9]+(?:\.[0-9]+)?$)");
  return fullMatch(pattern, text);
}

bool isModrinthID(std::string_view text) {
  static const RE2& pattern = compiled("^[A-Za-z0-9]{8}$");
  return fullMatch(pattern, text);
}

bool isHostLabel(std::string_view text) {
  // The optional group ends in a letter or digit, so "a" passes and "a-" fails; 1 + 61 + 1 gives
  // the limit of 63.
  static const RE2& pattern = compiled("^[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?$");
  return fullMatch(pattern, text);
}

bool isApplicationID(std::string_view text) {
  static const RE2& pattern = compiled("(?i)^[a-f0-9]{8}(-[a-f0-9]{4}){3}-[a-f0-9]{12}$");
  return fullMatch(pattern, text);
}

bool isPlayerID(std::string_view text) {
  static const RE2& pattern = compiled("(?i)^[a-f0-9]{32}$");
  return fullMatch(pattern, text);
}

bool isPlayerName(std::string_view text) {
  static const RE2& pattern = compiled("^[a-zA-Z0-9_]{1,16}$");
  return fullMatch(pattern, text);
}

bool isSkinTexturePath(std::string_view text) {
  static const RE2& pattern = compiled("^/texture/[a-fA-F0-9]{1,128}$");
  return fullMatch(pattern, text);
}

}  // namespace kestro
