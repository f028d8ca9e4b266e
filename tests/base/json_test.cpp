/*
 * Checks the JSON layer in both directions. One path decodes text into records through their
 * jsonFields() tuples, or into a jsonValue that must equal what the library's parser builds; the
 * other keeps the source text in a rawJSON and carries it into indented files. The record sample,
 * with inner nested in it, serves the decoding, encoding and raw tests, and unusualValues feeds
 * the raw tests that compare kept text. Each test builds its own values, so they can run in any
 * order.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <map>

#include "base/text.h"

namespace kestro {
namespace {

struct inner {
  std::string Name;
  static constexpr auto jsonFields() { return std::tuple{jsonField("name", &inner::Name)}; }
};

// Holds one field for each shape the tests decode: string, integer, boolean, list, map and
// optional record. The initialisers on RAM and Enabled matter, because tests compare fields that
// were never filled with zero and false.
struct sample {
  std::string ID;
  int RAM = 0;
  bool Enabled = false;
  std::vector<std::string> Tags;
  std::map<std::string, int> Counts;
  std::optional<inner> Child;
  std::string Note;
  // The order of this tuple is the order in which an encoded record writes its keys. Only note
  // carries omitEmpty, so an empty Note disappears from the output while empty Tags still appear
  // as a list.
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("id", &sample::ID),
                      jsonField("ram", &sample::RAM),
                      jsonField("enabled", &sample::Enabled),
                      jsonField("tags", &sample::Tags),
                      jsonField("counts", &sample::Counts),
                      jsonField("child", &sample::Child),
                      jsonField("note", &sample::Note, omitEmpty)};
  }
};

TEST(JsonDecode, MatchesKeysExactlyFirstThenIgnoringCase) {
  sample value;
  // Two keys compete for one field: "ID" matches only without regard to case, "id" exactly, and
  // the exact one must fill it. RAM and Enabled have no exact rival, so the looser match is enough
  // for them.
  ASSERT_TRUE(decodeJSON(R"({"ID":"upper","id":"exact","RAM":4096,"Enabled":true})", value));
  EXPECT_EQ(value.ID, "exact");
  EXPECT_EQ(value.RAM, 4096);
  EXPECT_TRUE(value.Enabled);
}

TEST(JsonDecode, UnknownKeysAreIgnoredUnlessRefused) {
  sample value;
  EXPECT_TRUE(decodeJSON(R"({"id":"a","other":1})", value));
  // The refusal has to name the offending key, which the search for "other" in the error text
  // checks.
  auto refused = decodeJSON(R"({"id":"a","other":1})", value, decodeOptions{.refuseUnknownKeys = true});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text.find("other"), std::string::npos);
  // A key that matches a field only without regard to case is not unknown.
  EXPECT_TRUE(decodeJSON(R"({"ENABLED":true})", value, decodeOptions{.refuseUnknownKeys = true}));
}

TEST(JsonDecode, WrongTypesAndNonIntegralNumbersAreErrors) {
  // 1e2 equals 100 but is written with an exponent, so it is refused for an integer just like 1.5.
  // 99999999999 is integral but exceeds 2147483647, the largest 32-bit int. The last two texts are
  // valid JSON whose top level is no object.
  for (const char* text : {R"({"id":5})", R"({"ram":"4096"})", R"({"ram":1.5})", R"({"ram":1e2})",
                           R"({"ram":99999999999})", R"({"enabled":"true"})", R"({"tags":"a"})",
                           R"({"tags":[1]})", R"({"child":[]})", R"([])", R"("text")"}) {
    sample value;
    EXPECT_FALSE(decodeJSON(text, value)) << text;
  }
}

TEST(JsonDecode, NullLeavesTheZeroValue) {
  sample value;
  // ID and Child are filled beforehand to tell apart the two effects of null: a plain field keeps
  // what it held, while an optional one is emptied.
  value.ID = "kept";
  value.Child = inner{"x"};
  ASSERT_TRUE(decodeJSON(R"({"id":null,"ram":null,"child":null,"tags":null})", value));
  EXPECT_EQ(value.ID, "kept");
  EXPECT_FALSE(value.Child.has_value());
  EXPECT_TRUE(value.Tags.empty());
}

TEST(JsonDecode, InvalidUTF8IsReplacedNotRefused) {
  sample value;
  // The literal is split after \xfe because a hexadecimal escape takes every hexadecimal digit
  // that follows, and the b would become part of it.
  ASSERT_TRUE(
      decodeJSON("{\"id\":\"a\xff\xfe"
                 "b\"}",
                 value));
  // Each invalid byte gets its own replacement character, EF BF BD, so two bad bytes give two of
  // them rather than one for the run.
  EXPECT_EQ(value.ID,
            "a\xEF\xBF\xBD\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(replaceInvalidUTF8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
  EXPECT_EQ(replaceInvalidUTF8("한글 ok"), "한글 ok");
}

TEST(JsonDecode, SkippingFieldsInErrorStillDecodesTheOthers) {
  // Two fields are wrong here, id and enabled, with good ones between and after them. That shows
  // both where strict decoding stops and that lenient decoding gets past more than one error.
  const std::string text = R"({"id":7,"ram":2048,"enabled":"yes","tags":["a"],"note":"kept"})";
  sample strict;
  EXPECT_FALSE(decodeJSON(text, strict));
  EXPECT_TRUE(strict.Tags.empty());  // decoding stopped at the first wrong field

  sample lenient;
  lenient.ID = "before";
  auto decoded = decodeJSON(text, lenient, decodeOptions{.skipFieldsInError = true});
  // Even when the other fields are filled the call reports failure, so a caller must look at the
  // record as well as the status. The error kept is the first one, about id, not the later one
  // about enabled.
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().text, "json: cannot unmarshal number 7 into field \"id\" of type string");
  // A skipped field keeps its earlier value; it is not reset to the zero value.
  EXPECT_EQ(lenient.ID, "before");
  EXPECT_EQ(lenient.RAM, 2048);
  EXPECT_FALSE(lenient.Enabled);
  EXPECT_EQ(lenient.Tags, std::vector<std::string>{"a"});
  EXPECT_EQ(lenient.Note, "kept");
}

TEST(JsonDecode, FirstValueReaderIgnoresWhatFollows) {
  auto value = parseFirstJSON(R"({"a":1} trailing garbage)");
  ASSERT_TRUE(value);
  EXPECT_EQ((*value)["a"], 1);
  // The same text fails in parseJSON, which accepts nothing but white space after the value. The
  // empty text fails in both readers, as there is no first value to return.
  EXPECT_FALSE(parseJSON(R"({"a":1} trailing garbage)"));
  EXPECT_FALSE(parseFirstJSON(""));
}

// The reader indexes the keys of large objects; what it builds must be what the library's own
// parser builds, key order and repeated keys included, for small and large objects alike.
TEST(JsonDecode, ReadsDocumentsAsTheLibrarysParserDoes) {
  // Keys come out of order because i is multiplied by 7919 before the remainder: k0, k919, k838
  // and so on. Since 7919 and 1000 share no factor, the first 1000 keys are distinct, and beyond
  // that they repeat. With repeat set, k0 changes from a number to a string, while k7919 is a new
  // key, as the loop makes none above k999.
  auto object = [](int keys, bool repeat) {
    std::string text = "{";
    for (int i = 0; i < keys; ++i)
      text += "\"k" + std::to_string((i * 7919) % 1000) + "\":" + std::to_string(i) + ",";
    // A repeated key keeps its first place and takes the last value.
    if (repeat) text += "\"k0\":\"last\",\"k7919\":[1,2],";
    // This member also follows the last comma of the loop, so the text is valid for any number of
    // keys. 18446744073709551615 is the largest unsigned 64-bit integer.
    text += "\"nested\":{\"b\":[{\"x\":null},true,-3,18446744073709551615,2.5e-3,\"\\u00e9\"],\"a\":{}}}";
    return text;
  };
  // The number passed is not the final size: object(15, true) has 17 distinct keys, its 15 plus
  // k7919 and nested. object(4000, true) has 1002, with each key from the loop met four times.
  const std::vector<std::string> documents{
      "[]",
      "{}",
      "null",
      "\"text\"",
      "-0",
      "[[],[{}],{\"a\":[1,{\"b\":2}]}]",
      object(3, false),
      object(3, true),
      object(15, true),
      object(16, true),
      object(17, true),
      object(4000, true),
  };
  for (const auto& text : documents) {
    SCOPED_TRACE(text.substr(0, 80));
    auto read = parseJSON(text);
    ASSERT_TRUE(read);
    auto expected = jsonValue::parse(text);
    EXPECT_EQ(*read, expected);
    // Comparing the written text too catches differences that equality may pass over, such as the
    // way a number is held.
    EXPECT_EQ(read->dump(), expected.dump());
  }
  for (const char* broken : {"", "{", "{\"a\":1,}", "[1 2]", "{\"a\" 1}", "{} {}"}) {
    SCOPED_TRACE(broken);
    auto read = parseJSON(broken);
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().text.starts_with("json: ")) << read.error().text;
  }
}

// The library copies, compares and writes values by recursion, so a document of a few hundred
// kilobytes of brackets would overflow the stack wherever it is used; the reader refuses it.
TEST(JsonDecode, NestingPastTheBoundIsRefusedWhileReading) {
  const std::string refusal = "json: nesting deeper than 512 levels";
  // The innermost text sits inside the deepest array and adds no level: arrays(2) gives "[[]]" and
  // arrays(2, "1") gives "[[1]]".
  auto arrays = [](std::size_t levels, std::string_view innermost = "") {
    return std::string(levels, '[') + std::string(innermost) + std::string(levels, ']');
  };
  // The final "{}" counts as a level, so the loop starts at 1: objects(3) gives {"a":{"a":{}}}.
  // levels must be at least 1, since levels - 1 would wrap around at zero.
  auto objects = [](std::size_t levels) {
    std::string text;
    for (std::size_t i = 1; i < levels; ++i) text += "{\"a\":";
    return text + "{}" + std::string(levels - 1, '}');
  };
  // Even levels are arrays and odd ones objects, and each closing bracket goes in front of the
  // earlier ones because the last opened closes first. mixed(2) gives [1,{"k":null}].
  auto mixed = [](std::size_t levels) {
    std::string open, close;
    for (std::size_t i = 0; i < levels; ++i) {
      open += i % 2 ? "{\"k\":" : "[1,";
      close.insert(0, i % 2 ? "}" : "]");
    }
    return open + "null" + close;
  };
  // Brackets inside a string are text, escaped quotes included.
  const std::string bracketsInAString = R"("[[{{\"[{\\")";
  struct depthCase {
    std::string name;
    std::string text;
    bool accepted;
  };
  // Each shape is tried on both sides of the bound. Around the string the arrays already use all
  // 512 levels, so counting even one bracket of its text would cause a refusal. The unclosed
  // arrays must report the depth rather than the missing end, which shows that the bound is
  // checked during reading.
  const std::vector<depthCase> cases{
      {"512 arrays", arrays(512), true},
      {"513 arrays", arrays(513), false},
      {"512 objects", objects(512), true},
      {"513 objects", objects(513), false},
      {"512 arrays and objects", mixed(512), true},
      {"513 arrays and objects", mixed(513), false},
      {"512 arrays around a string of brackets", arrays(512, bracketsInAString), true},
      {"100000 arrays", arrays(100'000), false},
      {"100000 objects", objects(100'000), false},
      {"100000 unclosed arrays", std::string(100'000, '['), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool firstValue : {false, true}) {
      auto read = firstValue ? parseFirstJSON(c.text + " trailing") : parseJSON(c.text);
      if (!c.accepted) {
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().text, refusal);
        continue;
      }
      ASSERT_TRUE(read) << read.error().text;
      // The value survives what every caller does with one: copy, compare, write.
      const jsonValue copy = *read;
      EXPECT_EQ(copy, *read);
      // The generated texts contain no spaces, so compact output must have exactly the same
      // length.
      EXPECT_EQ(copy.dump().size(), c.text.size());
    }
    jsonValue decoded;
    auto status = decodeJSON(c.text, decoded);
    EXPECT_EQ(bool(status), c.accepted);
  }
  auto innermost = parseJSON(arrays(512, bracketsInAString));
  ASSERT_TRUE(innermost);
  const jsonValue* at = &*innermost;
  // Each step enters the only element of an array, so 512 steps arrive at the string itself, here
  // compared after its escapes were decoded.
  for (int level = 0; level < 512; ++level) at = &(*at)[0];
  EXPECT_EQ(*at, "[[{{\"[{\\");
}

TEST(JsonEncode, RecordsInDeclaredOrderMapsSortedListsNeverNull) {
  sample value;
  value.ID = "<b>&";
  value.Counts = {{"zeta", 1}, {"alpha", 2}};
  EXPECT_EQ(encodeReply(toJSON(value)),
            "{\"id\":\"\\u003cb\\u003e\\u0026\",\"ram\":0,\"enabled\":false,\"tags\":[],"
            "\"counts\":{\"alpha\":2,\"zeta\":1},\"child\":null}\n");
  value.Note = "shown";
  EXPECT_NE(encodeReply(toJSON(value)).find("\"note\":\"shown\""), std::string::npos);
}

TEST(JsonEncode, FilesAreIndentedByTwoSpacesWithOneFinalNewline) {
  // "b" stays before "a": a jsonValue keeps the order in which its keys were added, unlike a
  // std::map. An empty array stays on one line.
  jsonValue value = {{"b", 1}, {"a", jsonValue::array()}};
  EXPECT_EQ(encodeFile(value), "{\n  \"b\": 1,\n  \"a\": []\n}\n");
}

TEST(JsonEncode, InvalidUTF8FromOutsideIsReplacedOnOutput) {
  jsonValue value = std::string("bad\xff");
  EXPECT_EQ(encodeReply(value), "\"bad\xEF\xBF\xBD\"\n");
}

// Values that the library would write back differently from how they were read.
const std::vector<std::string> unusualValues{
    "\"a\xff\xfe"
    "b\"",  // invalid UTF-8
    "123456789012345678901234567890",
    "-123456789012345678901234567890.5e-3",
    "1e2",
    "-0",
    "1.50",
    "\"\\u00e9 \\/ \\ud83d\\ude00 <&>\"",
    "[1e2,{\"\\u0041\":-0,\"b\":[]},\"x\xc3\"]",
    "{\"deep\":{\"n\":1.50,\"e\":{}},\"ok\":true}",
};

TEST(JsonRaw, AValueKeepsTheTextItWasReadFrom) {
  for (const auto& text : unusualValues) {
    SCOPED_TRACE(text);
    // The white space around the value is dropped, while everything between its first and last
    // character must survive byte for byte.
    auto raw = parseRawJSON(" \n\t" + text + "\r\n");
    ASSERT_TRUE(raw) << raw.error().text;
    EXPECT_EQ(raw->text(), text);
    EXPECT_FALSE(raw->isNull());
  }
  // A leading UTF-8 byte order mark, EF BB BF, is passed over and does not become part of the kept
  // text.
  auto marked = parseRawJSON("\xEF\xBB\xBF{\"a\":1}");
  ASSERT_TRUE(marked) << marked.error().text;
  EXPECT_EQ(marked->text(), "{\"a\":1}");
  EXPECT_TRUE(parseRawJSON(" null ")->isNull());
  EXPECT_TRUE(rawJSON().isNull());
  // The byte \xff is kept inside a string but is no value by itself, so here it is refused.
  for (const char* broken : {"", "{", "{\"a\":1} {}", "[1 2]", "\xff"}) {
    auto refused = parseRawJSON(broken);
    ASSERT_FALSE(refused) << broken;
    EXPECT_TRUE(refused.error().text.starts_with("json: ")) << refused.error().text;
  }
}

TEST(JsonRaw, AnObjectSplitsIntoItsMembersEachWithItsOwnText) {
  std::string text = "{ \"z\" : 1 , \"\\u0061\":[ 1e2 ,\n {\"k\" :\"v,}\"} ],\"z\":-0,\"e\":{}";
  for (std::size_t i = 0; i < unusualValues.size(); ++i)
    text += ",\"u" + std::to_string(i) + "\": " + unusualValues[i];
  text += "}";
  auto raw = parseRawJSON(text);
  ASSERT_TRUE(raw) << raw.error().text;
  std::map<std::string, rawJSON> members;
  ASSERT_TRUE(fromJSON(*raw, members));
  std::map<std::string, std::string> texts;
  for (const auto& [key, value] : members) texts[key] = value.text();
  std::map<std::string, std::string> expected{
      {"a", "[ 1e2 ,\n {\"k\" :\"v,}\"} ]"}, {"z", "-0"}, {"e", "{}"}};  // the last "z" wins
  for (std::size_t i = 0; i < unusualValues.size(); ++i) expected["u" + std::to_string(i)] = unusualValues[i];
  EXPECT_EQ(texts, expected);

  // Null leaves the members as they were; every other value is no object.
  ASSERT_TRUE(fromJSON(*parseRawJSON("null"), members));
  EXPECT_EQ(members.size(), expected.size());
  for (const char* other : {"[]", "\"{}\"", "1", "true"}) {
    std::map<std::string, rawJSON> none;
    // A refused value must leave the target map empty, not partly filled.
    auto refused = fromJSON(*parseRawJSON(other), none);
    ASSERT_FALSE(refused) << other;
    EXPECT_TRUE(refused.error().text.starts_with("json: cannot unmarshal ")) << refused.error().text;
    EXPECT_TRUE(none.empty());
  }

  // Into anything else a raw value decodes by the usual rules.
  sample decoded;
  ASSERT_TRUE(fromJSON(*parseRawJSON(R"({"ID":"x","ram":3})"), decoded));
  EXPECT_EQ(decoded.ID, "x");
  EXPECT_EQ(decoded.RAM, 3);
}

TEST(JsonRaw, FilesLayOutObjectsAndArraysAndKeepEveryOtherToken) {
  auto members = [](std::initializer_list<std::pair<std::string, std::string>> texts) {
    std::map<std::string, rawJSON> out;
    for (const auto& [key, text] : texts) out[key] = parseRawJSON(text).value();
    return out;
  };
  // The values carry tokens that parsing and writing again would alter, such as 1.50, 1e2 and -0,
  // together with spacing that the file layout has to replace.
  auto inner = members({{"zeta", "1.50"}, {"alpha", "[ 1e2 , {\"\\u0041\" :-0}, [], {} ]"}});
  auto outer = members({{"b<", "\"\\u00e9\xff\""}, {"a", "123456789012345678901234567890"}});
  outer["inner"] = toRawJSON(inner);
  outer["ours"] = toRawJSON(jsonValue{{"name", "<b>&"}, {"list", jsonValue::array()}});
  EXPECT_EQ(encodeFile(toRawJSON(outer)),
            "{\n"
            "  \"a\": 123456789012345678901234567890,\n"
            "  \"b\\u003c\": \"\\u00e9\xff\",\n"
            "  \"inner\": {\n"
            "    \"alpha\": [\n"
            "      1e2,\n"
            "      {\n"
            "        \"\\u0041\": -0\n"
            "      },\n"
            "      [],\n"
            "      {}\n"
            "    ],\n"
            "    \"zeta\": 1.50\n"
            "  },\n"
            "  \"ours\": {\n"
            "    \"name\": \"\\u003cb\\u003e\\u0026\",\n"
            "    \"list\": []\n"
            "  }\n"
            "}\n");
  EXPECT_EQ(encodeFile(toRawJSON(std::map<std::string, rawJSON>{})), "{}\n");

  // Our own values come out exactly as every other file of ours writes them.
  auto document = parseJSON(R"({"b": [1, 2.5, {"c": null, "d": []}], "a": {}, "s": "x:y,z{", "t": true})");
  ASSERT_TRUE(document);
  // Both routes must give the same bytes. The string "x:y,z{" holds characters that would add
  // breaks or indentation if the layout took them for structure.
  for (const jsonValue& value : {*document, jsonValue("text"), jsonValue(-3), jsonValue::array()})
    EXPECT_EQ(encodeFile(toRawJSON(value)), encodeFile(value)) << value.dump();
}

TEST(JsonTime, RFC3339RoundTripsWithFractionOnlyWhenNonZero) {
  using namespace std::chrono;
  // The date is fixed, so the expected texts can be written out; 120 milliseconds later the
  // fraction reads .12, without its trailing zero.
  auto moment = sys_days(2026y / 12 / 15) + 6h + 4min + 5s;
  EXPECT_EQ(formatRFC3339UTC(moment), "2026-12-15T06:04:05Z");
  EXPECT_EQ(formatRFC3339UTC(moment + milliseconds(120)), "2026-12-15T06:04:05.12Z");
  auto local = formatRFC3339(moment + milliseconds(120));
  auto parsed = parseRFC3339(local);
  ASSERT_TRUE(parsed) << local;
  EXPECT_EQ(*parsed, moment + milliseconds(120));
  // 15:04:05 at nine hours ahead of UTC is 06:04:05 UTC, the same moment as above.
  auto offset = parseRFC3339("2026-12-15T15:04:05+09:00");
  ASSERT_TRUE(offset);
  EXPECT_EQ(*offset, moment);
  // In turn: no time, a thirteenth month, no offset, an offset without its colon, and text after
  // the end.
  for (const char* bad : {"2026-12-15", "2026-13-01T00:00:00Z", "2026-12-15T06:04:05",
                          "2026-12-15T06:04:05+0900", "2026-12-15T06:04:05Zjunk"})
    EXPECT_FALSE(parseRFC3339(bad)) << bad;
}

}  // namespace
}  // namespace kestro
