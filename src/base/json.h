// The one set of JSON rules the launcher follows for its own files, downloaded documents and
// API replies.
//
// Decoding: a key matches a field exactly, else without regard to letter case; unknown keys are
// ignored unless the caller refuses them; a value of the wrong type is an error; null leaves the
// field as it was; a number decoded into an integer must be integral and in range; invalid
// UTF-8 is replaced before parsing, never a crash.
//
// Encoding: record fields in declared order, map keys sorted, omitEmpty fields left out when
// empty, lists never null. Replies are compact with one final newline; files are indented by two
// spaces with one final newline; both write <, > and & as \u003c, \u003e and \u0026.
//
// A record opts in with a static jsonFields() listing its fields:
//
//   struct profile {
//     std::string ID;
//     int RAM = 0;
//     static constexpr auto jsonFields() {
//       return std::tuple{jsonField("id", &profile::ID), jsonField("ram", &profile::RAM, omitEmpty)};
//     }
//   };
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace kestro {

// Objects keep their key order, so records encode in declared order and documents owned by
// someone else round-trip as they were.
using jsonValue = nlohmann::ordered_json;

inline constexpr bool omitEmpty = true;

template <class Record, class Member>
struct jsonFieldSpec {
  std::string_view key;
  Member Record::*member;
  bool omitWhenEmpty;
};

template <class Record, class Member>
constexpr jsonFieldSpec<Record, Member> jsonField(std::string_view key, Member Record::*member,
                                                  bool omitWhenEmpty = false) {
  return {key, member, omitWhenEmpty};
}

template <class T>
concept jsonRecord = requires {
  T::jsonFields();
};

// A moment in time, written as RFC 3339 in the local zone (fractional seconds only when
// non-zero) and read from any RFC 3339 text.
using timePoint = std::chrono::system_clock::time_point;
std::string formatRFC3339(timePoint moment);
std::string formatRFC3339UTC(timePoint moment);  // with "Z"
result<timePoint> parseRFC3339(std::string_view text);

// Parsing. parseJSON needs the whole text to be one value; parseFirstJSON reads the first value
// and ignores what follows it. Both refuse a document whose arrays and objects nest deeper than
// maxJSONDepth, as they read it. No document of ours or of the services comes near that.
inline constexpr std::size_t maxJSONDepth = 512;
result<jsonValue> parseJSON(std::string_view text);
result<jsonValue> parseFirstJSON(std::string_view text);

std::string encodeReply(const jsonValue& value);  // compact, HTML-safe, final newline
std::string encodeFile(const jsonValue& value);   // two-space indent, HTML-safe, final newline

struct decodeOptions {
  bool refuseUnknownKeys = false;
  // A record field whose value cannot be decoded is left as it was while the other fields still
  // decode; the first such error is still returned. For readers that take what they can from a
  // document someone else wrote.
  bool skipFieldsInError = false;
};

namespace jsondetail {

std::string typeName(const jsonValue& value);
error typeError(const jsonValue& value, std::string_view wanted, std::string_view where);
// The member of object that matches key: exactly, else ignoring ASCII case.
const jsonValue* findMember(const jsonValue& object, std::string_view key);
bool keyMatches(std::string_view member, std::string_view key);

template <class T>
struct isVector : std::false_type {};
template <class T, class A>
struct isVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct isStringMap : std::false_type {};
template <class T, class C, class A>
struct isStringMap<std::map<std::string, T, C, A>> : std::true_type {};
template <class T>
struct isOptional : std::false_type {};
template <class T>
struct isOptional<std::optional<T>> : std::true_type {};

template <class T>
status decodeValue(const jsonValue& value, T& out, const decodeOptions& options, std::string_view where);

template <jsonRecord T>
status decodeRecord(const jsonValue& value, T& out, const decodeOptions& options, std::string_view where) {
  if (!value.is_object()) return std::unexpected(typeError(value, "object", where));
  if (options.refuseUnknownKeys) {
    for (const auto& [key, unused] : value.items()) {
      bool known = std::apply([&](const auto&... field) { return (keyMatches(key, field.key) || ...); },
                              T::jsonFields());
      if (!known) return fail("json: unknown field \"" + key + "\"");
    }
  }
  status outcome;
  auto decodeField = [&](const auto& field) {
    if (!outcome && !options.skipFieldsInError) return;
    if (const jsonValue* member = findMember(value, field.key)) {
      auto decoded = decodeValue(*member, out.*(field.member), options, field.key);
      if (!decoded && outcome) outcome = std::move(decoded);
    }
  };
  std::apply([&](const auto&... field) { (decodeField(field), ...); }, T::jsonFields());
  return outcome;
}

template <class T>
status decodeValue(const jsonValue& value, T& out, const decodeOptions& options, std::string_view where) {
  // null leaves the zero value (optional fields become empty).
  if (value.is_null()) {
    if constexpr (isOptional<T>::value) out.reset();
    return {};
  }
  if constexpr (std::is_same_v<T, jsonValue>) {
    out = value;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) return std::unexpected(typeError(value, "string", where));
    out = value.template get_ref<const std::string&>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean()) return std::unexpected(typeError(value, "boolean", where));
    out = value.template get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    if (value.is_number_unsigned()) {
      auto number = value.template get<std::uint64_t>();
      if (number > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return std::unexpected(typeError(value, "integer in range", where));
      out = static_cast<T>(number);
    } else if (value.is_number_integer()) {
      auto number = value.template get<std::int64_t>();
      if constexpr (std::is_unsigned_v<T>) {
        if (number < 0) return std::unexpected(typeError(value, "unsigned integer", where));
        if (static_cast<std::uint64_t>(number) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
          return std::unexpected(typeError(value, "integer in range", where));
      } else {
        if (number < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            number > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
          return std::unexpected(typeError(value, "integer in range", where));
      }
      out = static_cast<T>(number);
    } else {
      return std::unexpected(typeError(value, "integer", where));
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!value.is_number()) return std::unexpected(typeError(value, "number", where));
    out = value.template get<T>();
  } else if constexpr (std::is_same_v<T, timePoint>) {
    if (!value.is_string()) return std::unexpected(typeError(value, "time", where));
    auto parsed = parseRFC3339(value.template get_ref<const std::string&>());
    if (!parsed) return std::unexpected(parsed.error());
    out = *parsed;
  } else if constexpr (isOptional<T>::value) {
    typename T::value_type inner{};
    if (auto decoded = decodeValue(value, inner, options, where); !decoded) return decoded;
    out = std::move(inner);
  } else if constexpr (isVector<T>::value) {
    if (!value.is_array()) return std::unexpected(typeError(value, "array", where));
    T items;
    items.reserve(value.size());
    for (const auto& item : value) {
      typename T::value_type element{};
      if (auto decoded = decodeValue(item, element, options, where); !decoded) return decoded;
      items.push_back(std::move(element));
    }
    out = std::move(items);
  } else if constexpr (isStringMap<T>::value) {
    if (!value.is_object()) return std::unexpected(typeError(value, "object", where));
    for (const auto& [key, item] : value.items()) {
      typename T::mapped_type element{};
      if (auto decoded = decodeValue(item, element, options, key); !decoded) return decoded;
      out[key] = std::move(element);
    }
  } else if constexpr (jsonRecord<T>) {
    return decodeRecord(value, out, options, where);
  } else {
    static_assert(sizeof(T) == 0, "no JSON decoding for this type");
  }
  return {};
}

template <class T>
bool isEmptyValue(const T& value) {
  if constexpr (std::is_same_v<T, jsonValue>)
    return value.is_null();
  else if constexpr (std::is_same_v<T, std::string> || isVector<T>::value || isStringMap<T>::value)
    return value.empty();
  else if constexpr (std::is_same_v<T, bool>)
    return !value;
  else if constexpr (std::is_arithmetic_v<T>)
    return value == T{};
  else if constexpr (isOptional<T>::value)
    return !value.has_value();
  else
    return false;  // a time or a record is never left out
}

}  // namespace jsondetail

template <class T>
jsonValue toJSON(const T& value) {
  using namespace jsondetail;
  if constexpr (std::is_same_v<T, jsonValue>) {
    return value;
  } else if constexpr (std::is_same_v<T, timePoint>) {
    return formatRFC3339(value);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_arithmetic_v<T>) {
    return jsonValue(value);
  } else if constexpr (std::is_convertible_v<T, std::string_view>) {
    return jsonValue(std::string(std::string_view(value)));
  } else if constexpr (isOptional<T>::value) {
    return value ? toJSON(*value) : jsonValue(nullptr);
  } else if constexpr (isVector<T>::value) {
    jsonValue items = jsonValue::array();  // never null, even when empty
    for (const auto& item : value) items.push_back(toJSON(item));
    return items;
  } else if constexpr (isStringMap<T>::value) {
    jsonValue object = jsonValue::object();  // std::map iterates in sorted key order
    for (const auto& [key, item] : value) object[key] = toJSON(item);
    return object;
  } else if constexpr (jsonRecord<T>) {
    jsonValue object = jsonValue::object();
    std::apply(
        [&](const auto&... field) {
          ((field.omitWhenEmpty && isEmptyValue(value.*(field.member))
                ? void()
                : void(object[std::string(field.key)] = toJSON(value.*(field.member)))),
           ...);
        },
        T::jsonFields());
    return object;
  } else {
    static_assert(sizeof(T) == 0, "no JSON encoding for this type");
  }
}

// Decodes an already parsed value into out.
template <class T>
status fromJSON(const jsonValue& value, T& out, decodeOptions options = {}) {
  return jsondetail::decodeValue(value, out, options, "");
}

// The decoding error for a value of the wrong type, worded like every other, for callers that
// check a shape these rules leave open (a member that must be present and not null).
inline error jsonTypeError(const jsonValue& value, std::string_view wanted, std::string_view where) {
  return jsondetail::typeError(value, wanted, where);
}

// Parses text (which must be exactly one JSON value) and decodes it into out.
template <class T>
status decodeJSON(std::string_view text, T& out, decodeOptions options = {}) {
  auto value = parseJSON(text);
  if (!value) return std::unexpected(value.error());
  return fromJSON(*value, out, options);
}

// A JSON value as the very text it was read from. A document that belongs to another program
// keeps what we do not rebuild this way, so that nothing of it changes by passing through our
// hands: not a byte that is invalid UTF-8, not a number beyond 64 bits, not the spelling of 1e2,
// -0 or 1.50, not an escape. The text is always one valid JSON value without white space around
// it: only the reader and the builders below make one.
class rawJSON {
 public:
  rawJSON() = default;  // null
  const std::string& text() const { return text_; }
  bool isNull() const { return text_ == "null"; }
  bool operator==(const rawJSON&) const = default;

 private:
  explicit rawJSON(std::string text) : text_(std::move(text)) {}
  friend result<rawJSON> parseRawJSON(std::string_view text);
  friend status fromJSON(const rawJSON& value, std::map<std::string, rawJSON>& out);
  friend rawJSON toRawJSON(const jsonValue& value);
  friend rawJSON toRawJSON(const std::map<std::string, rawJSON>& members);

  std::string text_ = "null";
};

// The value of text (which must be exactly one JSON value) as it stands there.
result<rawJSON> parseRawJSON(std::string_view text);

// The members of an object, each as its own part of the object's text. Null leaves out as it
// was; any other value is a decoding error.
status fromJSON(const rawJSON& value, std::map<std::string, rawJSON>& out);

// Into any other destination a raw value decodes by the usual rules.
template <class T>
status fromJSON(const rawJSON& value, T& out, decodeOptions options = {}) {
  return decodeJSON(value.text(), out, options);
}

// Our own value, encoded as every file of ours encodes it.
rawJSON toRawJSON(const jsonValue& value);
// An object of these members in key order, each value's text as it is.
rawJSON toRawJSON(const std::map<std::string, rawJSON>& members);

// Two-space indented with one final newline, like every file: objects and arrays are laid out
// anew at their place in the file, and every other token (strings, numbers, literals, keys) is
// written exactly as it stands.
std::string encodeFile(const rawJSON& value);

}  // namespace kestro
