#include "play/log_redaction.h"

#include <re2/re2.h>

#include <vector>

#include "base/text.h"

namespace kestro {

namespace {

struct redaction {
  const RE2* pattern;
  std::string replacement;  // \1 keeps what names the secret, the rest of the match goes
};

// Compiled once; each keeps the words that say what was there, so a copied log still reads.
// The table is never destroyed, like the shared patterns: a game's watcher thread may still be
// redacting while the program exits.
const std::vector<redaction>& redactions() {
  static const std::vector<redaction>& table = *new std::vector<redaction>([] {
    const std::string secret(redactedSecret);
    const std::string user(redactedUserName);
    return std::vector<redaction>{
        // The game's own command line, as the game echoes it: "--accessToken abc", "--accessToken, abc"
        // (a Java list), "--accessToken=abc"; "--session" in older versions.
        {new RE2(R"((?i)(--(?:accessToken|session)(?:[ \t]*[,=][ \t]*|[ \t]+))[^\s,\]\)]+)"), "\\1" + secret},
        // Old versions log "Session ID is token:<access token>:<profile id>".
        {new RE2(R"((?i)(session id is )[^\s\)\]]+)"), "\\1" + secret},
        {new RE2(R"((?i)(\btoken:)[^\s,\)\]]+)"), "\\1" + secret},
        // Microsoft and Minecraft tokens are JWTs: base64url header, payload and signature.
        {new RE2(R"(\beyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]*)"), secret},
        // C:\Users\name\, C:/Users/name/, C:\\Users\\name\\ (a path written as a Java or JSON
        // string) and C:&#92;Users&#92;name in XML; the name, XML entities and all, stops at the
        // next separator or where Windows allows no name to go on.
        {new RE2(
             R"((?i)(\b[A-Z]:(?:\\|/|&#92;|&#x5c;)+Users(?:\\|/|&#92;|&#x5c;)+)(?:[^\\/\r\n"<>|*?:&]|&[a-z]+;|&#[0-9]+;|&#x[0-9a-f]+;|&)+?)"
             R"((\\|/|&#92;|&#x5c;|["<>|\r\n]|$))"),
         "\\1" + user + "\\2"},
        {new RE2(R"((/home/)[^/\s"<>:,;\]\)]+)"), "\\1" + user},
    };
  }());
  return table;
}

}  // namespace

std::string redactLog(std::string_view text) {
  // RE2 works on valid UTF-8; a log is raw bytes from the game.
  std::string out = replaceInvalidUTF8(text);
  for (const redaction& rule : redactions()) RE2::GlobalReplace(&out, *rule.pattern, rule.replacement);
  return out;
}

}  // namespace kestro
