#include "play/official_launcher.h"

#include "base/text.h"

namespace kestro {

result<std::vector<std::vector<std::string>>> readCSVRecords(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  std::string field;
  std::size_t line = 1;
  std::size_t at = 0;
  auto misplacedQuote = [&](std::string_view what) {
    return fail("parse error on line " + std::to_string(line) + ": " + std::string(what));
  };
  auto endRecord = [&] {
    fields.push_back(std::move(field));
    field.clear();
    // A line with nothing on it is no record.
    if (!(fields.size() == 1 && fields[0].empty())) records.push_back(std::move(fields));
    fields.clear();
  };
  while (at < text.size()) {
    char c = text[at];
    if (c == '"' && field.empty()) {
      // A quoted field runs to the quote that is not doubled; line breaks inside belong to it.
      ++at;
      bool closed = false;
      while (at < text.size()) {
        char inside = text[at++];
        if (inside == '"') {
          if (at < text.size() && text[at] == '"') {
            field += '"';
            ++at;
            continue;
          }
          closed = true;
          break;
        }
        if (inside == '\n') ++line;
        field += inside;
      }
      if (!closed) return misplacedQuote("extraneous or missing \" in quoted-field");
      // After the closing quote only the end of the field may follow.
      if (at < text.size() && text[at] != ',' && text[at] != '\n' && !text.substr(at).starts_with("\r\n"))
        return misplacedQuote("extraneous or missing \" in quoted-field");
      // An empty quoted field must still count as one, so mark it with the next separator.
      if (at >= text.size()) break;
      continue;
    }
    if (c == '"') return misplacedQuote("bare \" in non-quoted-field");
    if (c == ',') {
      fields.push_back(std::move(field));
      field.clear();
      ++at;
      continue;
    }
    if (c == '\n' || text.substr(at).starts_with("\r\n")) {
      endRecord();
      at += c == '\n' ? 1 : 2;
      ++line;
      continue;
    }
    field += c;
    ++at;
  }
  if (!field.empty() || !fields.empty()) endRecord();
  return records;
}

result<bool> taskListShowsOfficialLauncher(std::string_view output) {
  auto records = readCSVRecords(output);
  if (!records) return fail(records.error());
  for (const auto& record : *records) {
    if (!record.empty() && equalsIgnoringCase(record.front(), officialLauncherImage)) return true;
  }
  return false;
}

std::optional<std::string> storeAppIDFrom(std::string_view output) {
  std::string id = trimSpace(output);
  if (!id.starts_with(storeAppPrefix)) return std::nullopt;
  // The id becomes part of an argument of the Explorer: nothing may split or extend it.
  if (id.find_first_of("\r\n ") != std::string::npos) return std::nullopt;
  return id;
}

}  // namespace kestro
