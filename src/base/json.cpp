#include "base/json.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/local_calendar.h"
#include "base/text.h"

namespace kestro {

namespace {

error parseError(const std::exception& problem) {
  std::string text = problem.what();
  // nlohmann prefixes its messages with an internal code that means nothing to anyone reading ours.
  if (auto bracket = text.find("] "); text.starts_with("[json.exception") && bracket != std::string::npos)
    text = text.substr(bracket + 2);
  return makeError("json: " + text);
}

std::string htmlSafe(std::string text) {
  // <, > and & can only stand inside strings in JSON text, so replacing them everywhere keeps the
  // document's meaning while no reply can be mistaken for markup. U+2028 and U+2029 are escaped
  // for the same reason JavaScript source cannot hold them raw in older engines.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '<')
      out += "\\u003c";
    else if (c == '>')
      out += "\\u003e";
    else if (c == '&')
      out += "\\u0026";
    else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
             (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Builds a jsonValue as the library's own parser does, except for how a key is looked up in
// the object being read: the ordered map searches its keys one by one, so an object with
// thousands of keys (an asset index, a runtime manifest) took quadratic time to read. Past a
// few keys an object gets an index from key to place. A repeated key keeps its first place and
// takes its last value, as with the library's parser.
//
// It also refuses a document nested deeper than maxJSONDepth while reading it: the library
// copies, compares and writes values by recursion, so a few hundred kilobytes of brackets in a
// stored or downloaded file would overflow the stack wherever the value is used, and every
// level read costs memory before anything fails.
class orderedDocumentBuilder {
 public:
  using number_integer_t = jsonValue::number_integer_t;
  using number_unsigned_t = jsonValue::number_unsigned_t;
  using number_float_t = jsonValue::number_float_t;
  using string_t = jsonValue::string_t;
  using binary_t = jsonValue::binary_t;

  explicit orderedDocumentBuilder(jsonValue& root) : root_(root) {}

  // True when the parse stopped at a level past maxJSONDepth.
  bool tooDeep() const { return tooDeep_; }

  bool null() { return put(nullptr) != nullptr; }
  bool boolean(bool value) { return put(value) != nullptr; }
  bool number_integer(number_integer_t value) { return put(value) != nullptr; }
  bool number_unsigned(number_unsigned_t value) { return put(value) != nullptr; }
  bool number_float(number_float_t value, const string_t&) { return put(value) != nullptr; }
  bool string(string_t& value) { return put(std::move(value)) != nullptr; }
  bool binary(binary_t&) { return false; }  // JSON text has no binary values

  bool start_object(std::size_t) { return open(jsonValue::object()); }
  bool start_array(std::size_t) { return open(jsonValue::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    level& top = levels_.back();
    // The map's own storage: its operator[] looks keys up, the storage's indexes places.
    auto& members = static_cast<jsonValue::object_t::Container&>(top.value->get_ref<jsonValue::object_t&>());
    std::size_t place = members.size();
    if (top.index) {
      if (auto found = top.index->find(name); found != top.index->end()) place = found->second;
    } else {
      for (std::size_t i = 0; i < members.size(); ++i)
        if (members[i].first == name) place = i;
    }
    if (place == members.size()) {
      if (top.index) top.index->emplace(name, place);
      members.push_back({std::move(name), nullptr});
      if (!top.index && members.size() >= indexFrom) {
        top.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
        for (std::size_t i = 0; i < members.size(); ++i) top.index->emplace(members[i].first, i);
      }
    }
    top.pending = &members[place].second;
    return true;
  }

  template <class exception>
  bool parse_error(std::size_t, const std::string&, const exception& problem) {
    throw problem;
  }

 private:
  static constexpr std::size_t indexFrom = 16;

  struct level {
    jsonValue* value = nullptr;    // the object or array being read
    jsonValue* pending = nullptr;  // an object's slot for the value after its last key
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> index{};
  };

  // Places a value where the document is being read and returns where it now lives. Pointers
  // into an object's or array's storage stay good while the value is being read: the container
  // grows only by a later member, after this one is complete.
  template <class V>
  jsonValue* put(V&& value) {
    if (levels_.empty()) {
      root_ = jsonValue(std::forward<V>(value));
      return &root_;
    }
    level& top = levels_.back();
    if (top.value->is_array()) {
      auto& items = top.value->get_ref<jsonValue::array_t&>();
      items.emplace_back(std::forward<V>(value));
      return &items.back();
    }
    *top.pending = jsonValue(std::forward<V>(value));
    return top.pending;
  }

  bool open(jsonValue container) {
    if (levels_.size() >= maxJSONDepth) {
      tooDeep_ = true;
      return false;  // ends the parse here, before the next level exists
    }
    jsonValue* placed = put(std::move(container));
    levels_.push_back(level{placed});
    return true;
  }

  bool close() {
    levels_.pop_back();
    return true;
  }

  jsonValue& root_;
  std::vector<level> levels_;
  bool tooDeep_ = false;
};

error tooDeepError() {
  return makeError("json: nesting deeper than " + std::to_string(maxJSONDepth) + " levels");
}

// Reads text with the builder; strict reads need the whole text to be one value, others stop
// after the first.
result<jsonValue> parseDocument(std::string_view text, bool strict) {
  try {
    jsonValue root;
    orderedDocumentBuilder builder(root);
    if (!jsonValue::sax_parse(replaceInvalidUTF8(text), &builder, jsonValue::input_format_t::json, strict)) {
      if (builder.tooDeep()) return fail(tooDeepError());
      return fail("json: the document could not be read");  // every other stop throws first
    }
    return root;
  } catch (const std::exception& problem) {
    return fail(parseError(problem));
  }
}

}  // namespace

result<jsonValue> parseJSON(std::string_view text) { return parseDocument(text, true); }

result<jsonValue> parseFirstJSON(std::string_view text) { return parseDocument(text, false); }

std::string encodeReply(const jsonValue& value) {
  return htmlSafe(value.dump(-1, ' ', false, jsonValue::error_handler_t::replace)) + "\n";
}

std::string encodeFile(const jsonValue& value) {
  return htmlSafe(value.dump(2, ' ', false, jsonValue::error_handler_t::replace)) + "\n";
}

namespace {

bool isJSONSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isJSONPunctuation(char c) {
  return c == '{' || c == '}' || c == '[' || c == ']' || c == ':' || c == ',';
}

// The tokens of a text already known to be valid JSON: each punctuation character, a string from
// its quote to its closing quote, and a number or literal as the run up to the next delimiter.
// Bytes of invalid UTF-8 stand only inside strings and are never a quote or a backslash, so they
// pass as they are.
class rawTokens {
 public:
  explicit rawTokens(std::string_view text) : text_(text) {}

  // The next token; empty at the end.
  std::string_view next() {
    while (at_ < text_.size() && isJSONSpace(text_[at_])) ++at_;
    const std::size_t start = at_;
    if (at_ == text_.size()) return {};
    const char first = text_[at_++];
    if (first == '"') {
      while (at_ < text_.size() && text_[at_] != '"') at_ += text_[at_] == '\\' ? 2 : 1;
      at_ = std::min(at_ + 1, text_.size());  // the closing quote
    } else if (!isJSONPunctuation(first)) {
      while (at_ < text_.size() && !isJSONSpace(text_[at_]) && !isJSONPunctuation(text_[at_]) &&
             text_[at_] != '"')
        ++at_;
    }
    return text_.substr(start, at_ - start);
  }

  std::string_view peek() {
    const std::size_t saved = at_;
    std::string_view token = next();
    at_ = saved;
    return token;
  }

  // The next whole value: one token, or an object or array up to its matching end.
  std::string_view value() {
    std::string_view first = next();
    if (first != "{" && first != "[") return first;
    const std::size_t start = static_cast<std::size_t>(first.data() - text_.data());
    for (int depth = 1; depth > 0;) {
      std::string_view token = next();
      if (token.empty()) break;
      if (token == "{" || token == "[")
        ++depth;
      else if (token == "}" || token == "]")
        --depth;
    }
    return text_.substr(start, at_ - start);
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The text of one key or value as files encode it.
std::string encodedToken(const jsonValue& value) {
  return htmlSafe(value.dump(-1, ' ', false, jsonValue::error_handler_t::replace));
}

}  // namespace

result<rawJSON> parseRawJSON(std::string_view text) {
  // The library judges whether the text is JSON; the value itself is taken from the text.
  if (auto parsed = parseJSON(text); !parsed) return fail(parsed.error());
  if (constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF"; text.starts_with(byteOrderMark))
    text.remove_prefix(byteOrderMark.size());
  while (!text.empty() && isJSONSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isJSONSpace(text.back())) text.remove_suffix(1);
  return rawJSON(std::string(text));
}

status fromJSON(const rawJSON& value, std::map<std::string, rawJSON>& out) {
  if (value.isNull()) return ok;
  if (!value.text().starts_with('{')) {
    auto parsed = parseJSON(value.text());
    if (!parsed) return fail(parsed.error());
    return fail(jsondetail::typeError(*parsed, "object", ""));
  }
  rawTokens tokens(value.text());
  tokens.next();  // the opening brace
  for (std::string_view token = tokens.next(); !token.empty() && token != "}"; token = tokens.next()) {
    if (token == ",") continue;
    // Keys are compared as what they mean, whatever escapes spell them.
    auto key = parseJSON(token);
    if (!key || !key->is_string()) return fail("json: unreadable object key " + std::string(token));
    tokens.next();  // the colon
    // A repeated key takes its last value, as when the library reads the object.
    out[key->get<std::string>()] = rawJSON(std::string(tokens.value()));
  }
  return ok;
}

rawJSON toRawJSON(const jsonValue& value) { return rawJSON(encodedToken(value)); }

rawJSON toRawJSON(const std::map<std::string, rawJSON>& members) {
  std::string text = "{";
  for (const auto& [key, member] : members) {
    if (text.size() > 1) text += ',';
    text += encodedToken(jsonValue(key)) + ":" + member.text();
  }
  return rawJSON(text + "}");
}

std::string encodeFile(const rawJSON& value) {
  std::string out;
  int depth = 0;
  auto newLine = [&] {
    out += '\n';
    out.append(2 * static_cast<std::size_t>(depth), ' ');
  };
  rawTokens tokens(value.text());
  for (std::string_view token = tokens.next(); !token.empty(); token = tokens.next()) {
    if (token == "{" || token == "[") {
      out += token;
      // Empty ones stay on their line, as the library writes them.
      if (std::string_view following = tokens.peek(); following == "}" || following == "]") {
        out += tokens.next();
        continue;
      }
      ++depth;
      newLine();
    } else if (token == "}" || token == "]") {
      --depth;
      newLine();
      out += token;
    } else if (token == ",") {
      out += ',';
      newLine();
    } else if (token == ":") {
      out += ": ";
    } else {
      out += token;
    }
  }
  return out + "\n";
}

namespace {

std::string twoDigits(int value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

enum class timeZone { local, utc };

std::string formatWithOffset(timePoint moment, timeZone zone) {
  using namespace std::chrono;
  auto seconds = floor<std::chrono::seconds>(moment);
  auto nanos = duration_cast<nanoseconds>(moment - seconds).count();
  std::time_t whole = system_clock::to_time_t(seconds);
  std::tm fields{};
  long offset = 0;
  if (zone == timeZone::utc) {
    auto days = floor<std::chrono::days>(seconds);
    year_month_day date{days};
    hh_mm_ss clock{seconds - days};
    fields.tm_year = int(date.year()) - 1900;
    fields.tm_mon = int(unsigned(date.month())) - 1;
    fields.tm_mday = int(unsigned(date.day()));
    fields.tm_hour = int(clock.hours().count());
    fields.tm_min = int(clock.minutes().count());
    fields.tm_sec = int(clock.seconds().count());
  } else {
    auto local = toLocalCalendar(whole);
    fields = local.fields;
    offset = local.offsetSeconds;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", fields.tm_year + 1900,
                fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
  std::string text = buffer;
  if (nanos != 0) {
    std::snprintf(buffer, sizeof buffer, ".%09lld", static_cast<long long>(nanos));
    std::string fraction = buffer;
    while (fraction.back() == '0') fraction.pop_back();
    text += fraction;
  }
  if (zone == timeZone::utc) return text + "Z";
  char sign = offset < 0 ? '-' : '+';
  long magnitude = offset < 0 ? -offset : offset;
  // Offsets are whole minutes in every zone in use; seconds would not fit RFC 3339 anyway.
  return text + sign + twoDigits(int(magnitude / 3600)) + ":" + twoDigits(int(magnitude / 60 % 60));
}

}  // namespace

std::string formatRFC3339(timePoint moment) { return formatWithOffset(moment, timeZone::local); }
std::string formatRFC3339UTC(timePoint moment) { return formatWithOffset(moment, timeZone::utc); }

result<timePoint> parseRFC3339(std::string_view text) {
  using namespace std::chrono;
  auto bad = [&] { return fail("parsing time \"" + std::string(text) + "\": not an RFC 3339 time"); };
  auto digits = [&](std::size_t at, std::size_t count, int& out) {
    if (at + count > text.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int year, month, day, hour, minute, second;
  if (!digits(0, 4, year) || text.size() < 20 || text[4] != '-' || !digits(5, 2, month) || text[7] != '-' ||
      !digits(8, 2, day) || (text[10] != 'T' && text[10] != 't') || !digits(11, 2, hour) || text[13] != ':' ||
      !digits(14, 2, minute) || text[16] != ':' || !digits(17, 2, second))
    return bad();
  year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)),
                      std::chrono::day(unsigned(day))};
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return bad();
  std::size_t at = 19;
  nanoseconds fraction{0};
  if (at < text.size() && text[at] == '.') {
    ++at;
    std::size_t start = at;
    long long value = 0;
    int scale = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
      if (scale < 9) {
        value = value * 10 + (text[at] - '0');
        ++scale;
      }
      ++at;
    }
    if (at == start) return bad();
    while (scale++ < 9) value *= 10;
    fraction = nanoseconds(value);
  }
  seconds offset{0};
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int offsetHours, offsetMinutes;
    if (!digits(at + 1, 2, offsetHours) || at + 3 >= text.size() || text[at + 3] != ':' ||
        !digits(at + 4, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59)
      return bad();
    offset = hours(offsetHours) + minutes(offsetMinutes);
    if (text[at] == '-') offset = -offset;
    at += 6;
  } else {
    return bad();
  }
  if (at != text.size()) return bad();
  auto local = sys_days(date) + hours(hour) + minutes(minute) + seconds(second);
  return time_point_cast<system_clock::duration>(local - offset + fraction);
}

namespace jsondetail {

std::string typeName(const jsonValue& value) {
  switch (value.type()) {
    case jsonValue::value_t::string: return "string";
    case jsonValue::value_t::boolean: return "bool";
    case jsonValue::value_t::number_integer:
    case jsonValue::value_t::number_unsigned:
    case jsonValue::value_t::number_float: return "number";
    case jsonValue::value_t::array: return "array";
    case jsonValue::value_t::object: return "object";
    default: return "null";
  }
}

error typeError(const jsonValue& value, std::string_view wanted, std::string_view where) {
  // Appended piece by piece: GCC 12 at -O2 and above warns falsely (-Wrestrict, GCC bug 105329)
  // on a literal followed by a temporary string ("..." + std::string(...)).
  std::string text = "json: cannot unmarshal ";
  text += typeName(value);
  if (value.is_number()) text.append(" ").append(value.dump());
  if (!where.empty()) text.append(" into field \"").append(where).append("\"");
  text.append(" of type ").append(wanted);
  return makeError(std::move(text));
}

bool keyMatches(std::string_view member, std::string_view key) { return equalsIgnoringCase(member, key); }

const jsonValue* findMember(const jsonValue& object, std::string_view key) {
  if (auto exact = object.find(std::string(key)); exact != object.end()) return &*exact;
  for (auto member = object.begin(); member != object.end(); ++member)
    if (keyMatches(member.key(), key)) return &*member;
  return nullptr;
}

}  // namespace jsondetail

}  // namespace kestro
