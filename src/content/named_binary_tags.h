// The game's own binary format (NBT, uncompressed) for the files of a game folder the launcher
// edits, such as servers.dat: read into a tree that keeps every tag, its order and its bytes as
// they were, and written back exactly so. Strings are kept as the game wrote them (Java's
// modified UTF-8), never decoded, so a tag the launcher does not touch comes back bit for bit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace kestro {

struct nbtTag;
struct nbtNamedTag;

// A list's items all have elementType (0 for an empty list the game wrote without a type).
struct nbtList {
  std::uint8_t elementType = 0;
  std::vector<nbtTag> items;
  bool operator==(const nbtList&) const;
};

using nbtCompound = std::vector<nbtNamedTag>;

// The value's index in the variant is its tag type in the file: 1 byte, 2 short, 3 int, 4 long,
// 5 float, 6 double, 7 byte array, 8 string, 9 list, 10 compound, 11 int array, 12 long array.
struct nbtTag {
  std::variant<std::monostate, std::int8_t, std::int16_t, std::int32_t, std::int64_t, float, double,
               std::vector<std::int8_t>, std::string, nbtList, nbtCompound, std::vector<std::int32_t>,
               std::vector<std::int64_t>>
      value;
  std::uint8_t type() const { return static_cast<std::uint8_t>(value.index()); }
  bool operator==(const nbtTag&) const;
};

struct nbtNamedTag {
  std::string name;
  nbtTag tag;
  bool operator==(const nbtNamedTag&) const;
};

inline constexpr std::uint8_t nbtStringType = 8;
inline constexpr std::uint8_t nbtCompoundType = 10;
// What a file of the game folder may hold before the launcher refuses to read it, and how deep
// its tags may nest: the game's own files stay far below both.
inline constexpr std::size_t nbtByteLimit = 16u << 20;
inline constexpr int nbtDepthLimit = 64;

// The file's one root tag (a compound). Anything left after it, a tag type the format does not
// have, a length past the end, or nesting deeper than depthLimit is an error naming the offset.
result<nbtNamedTag> readNamedBinaryTags(std::string_view bytes, int depthLimit = nbtDepthLimit);

std::string writeNamedBinaryTags(const nbtNamedTag& root);

// A string as the game writes it: UTF-8 with NUL as two bytes and characters past U+FFFF as
// two three-byte surrogates (Java's modified UTF-8).
std::string javaModifiedUTF8(std::string_view utf8);

// The child tag of a compound by its name (bytes as stored), or null.
const nbtTag* nbtChild(const nbtCompound& compound, std::string_view name);
nbtTag* nbtChild(nbtCompound& compound, std::string_view name);

}  // namespace kestro
