/*
 * Checks reading and writing of the NBT binary format: sample bytes must come back unchanged, a
 * tree of values must survive being written and read, and damaged input must be refused with a
 * specific message. The bytes come from shared helpers or are spelled out here, so the expected
 * layout does not depend on the writer under test. The last test covers the string encoding by
 * itself.
 */
#include "content/named_binary_tags.h"

#include <gtest/gtest.h>

#include "nbt_bytes.h"

namespace kestro {
namespace {

TEST(NamedBinaryTags, AGameServerListReadsAndWritesBackByteForByte) {
  const std::string file = threeServersDat();
  auto root = readNamedBinaryTags(file);
  ASSERT_TRUE(root) << root.error().text;
  EXPECT_EQ(root->name, "");
  const auto& top = std::get<nbtCompound>(root->tag.value);
  const auto& list = std::get<nbtList>(nbtChild(top, "servers")->value);
  // The element type and count are asserted first, since the lines below index into the list and
  // take its items as compounds.
  ASSERT_EQ(list.elementType, nbtCompoundType);
  ASSERT_EQ(list.items.size(), 3u);
  const auto& first = std::get<nbtCompound>(list.items[0].value);
  EXPECT_EQ(std::get<std::string>(nbtChild(first, "name")->value), "Hypixel");
  EXPECT_EQ(std::get<std::string>(nbtChild(first, "icon")->value), samplePngBase64());
  EXPECT_EQ(std::get<std::int8_t>(nbtChild(first, "acceptTextures")->value), 1);
  EXPECT_EQ(writeNamedBinaryTags(*root), file);
}

TEST(NamedBinaryTags, EveryTagTypeSurvivesTheRoundTrip) {
  // The integers are negative and too large for the next smaller type, so a lost sign or a cut
  // width shows: -70000 does not fit 16 bits, nor -5000000000 32. The fractions are exact in
  // binary, so plain equality holds.
  nbtNamedTag root{"level",
                   nbtTag{nbtCompound{
                       {"b", nbtTag{std::int8_t{-2}}},
                       {"s", nbtTag{std::int16_t{-300}}},
                       {"i", nbtTag{std::int32_t{-70000}}},
                       {"l", nbtTag{std::int64_t{-5000000000LL}}},
                       {"f", nbtTag{1.5f}},
                       {"d", nbtTag{-0.25}},
                       {"bytes", nbtTag{std::vector<std::int8_t>{1, -1}}},
                       {"text", nbtTag{std::string("마인크래프트")}},
                       {"empty", nbtTag{nbtList{}}},
                       {"ints", nbtTag{std::vector<std::int32_t>{1, -2, 3}}},
                       {"longs", nbtTag{std::vector<std::int64_t>{-1}}},
                       {"nested", nbtTag{nbtList{9, {nbtTag{nbtList{3, {nbtTag{std::int32_t{7}}}}}}}}},
                   }}};
  auto again = readNamedBinaryTags(writeNamedBinaryTags(root));
  ASSERT_TRUE(again) << again.error().text;
  EXPECT_EQ(*again, root);
}

TEST(NamedBinaryTags, DamagedOrHostileBytesAreRefusedWithTheirOffset) {
  const std::string file = threeServersDat();
  // Lists inside lists, 70 deep, under the root.
  std::string deep = nbtHead('\x0a', "") + nbtHead('\x09', "x");
  // Each turn adds a list of element type 9, itself a list, with one item, which the next turn
  // supplies.
  for (int i = 0; i < 70; ++i) deep += '\x09' + nbtInt(1);
  deep += '\x00' + nbtInt(0) + '\x00';
  struct refusedCase {
    std::string name;
    std::string bytes;
    std::string text;
  };
  // Bytes containing zeros are given with their length, as a plain literal would end at the first
  // zero. The claimed length 7f ff ff ff is 2147483647, which has to be refused before room is
  // made for it.
  const std::vector<refusedCase> cases{
      {"empty", "", "NBT: the data ends inside a value at byte 0"},
      {"cut short", file.substr(0, file.size() - 10), "NBT: the data ends inside a value at byte"},
      {"a root that is no compound", std::string("\x08\x00\x00\x00\x00", 5),
       "NBT: the root tag is not a compound"},
      {"bytes after the root", file + "x", "NBT: bytes after the root tag"},
      {"an unknown tag type", std::string("\x0a\x00\x00\x0d\x00\x01x\x00", 8),
       "NBT: a tag type the format does not have"},
      {"a list claiming two billion items",
       std::string("\x0a\x00\x00\x09\x00\x01x\x01\x7f\xff\xff\xff\x00", 13), "NBT: a length past the end"},
      {"a negative array length", std::string("\x0a\x00\x00\x0b\x00\x01x\xff\xff\xff\xff\x00", 12),
       "NBT: a negative length"},
      {"a list of end tags with items", std::string("\x0a\x00\x00\x09\x00\x01x\x00\x00\x00\x00\x02\x00", 13),
       "NBT: a list of end tags"},
      {"nesting past the limit", deep, "NBT: tags nested too deeply"},
  };
  for (const auto& c : cases) {
    auto refused = readNamedBinaryTags(c.bytes);
    ASSERT_FALSE(refused) << c.name;
    // Only the beginning is compared, so the offset that follows may differ.
    EXPECT_TRUE(refused.error().text.starts_with(c.text)) << c.name << ": " << refused.error().text;
  }
  // The three levels are the root compound, the server list and each server's compound.
  EXPECT_TRUE(readNamedBinaryTags(file, 3)) << "servers.dat nests three deep";
  EXPECT_FALSE(readNamedBinaryTags(file, 2));
}

TEST(NamedBinaryTags, StringsAreWrittenInJavasModifiedUTF8) {
  EXPECT_EQ(javaModifiedUTF8("abc"), "abc");
  EXPECT_EQ(javaModifiedUTF8("한글"), "한글");
  // A zero character becomes C0 80, so the written text holds no zero byte. The expected literal
  // is split because "b" would otherwise be read as part of the hex escape.
  EXPECT_EQ(javaModifiedUTF8(std::string("a\0b", 3)),
            "a\xC0\x80"
            "b");
  // 1F600 less 10000 is F600, which splits into D83D and DE00; each is then written as three
  // bytes, ED A0 BD and ED B8 80.
  EXPECT_EQ(javaModifiedUTF8("\xF0\x9F\x98\x80"), "\xED\xA0\xBD\xED\xB8\x80");  // U+1F600 as two surrogates
}

}  // namespace
}  // namespace kestro
