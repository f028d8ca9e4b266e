/*
 * Turns a byte buffer into a tree of tags and a tree back into bytes. Reading starts at the root
 * compound and recurses through payload, which sends lists and compounds back into itself, while
 * one shared cursor moves forward only; the first failure unwinds the whole read. Writing walks
 * the tree the same way and takes each type byte from the variant's index, so the order of the
 * variant's alternatives and the case numbers in payload must stay in step. Names and strings pass
 * through as raw bytes both ways.
 */
#include "content/named_binary_tags.h"

#include <bit>
#include <cstring>

#include "base/text.h"

namespace kestro {

// Defaulted here, where all three mutually nested types are complete. Order counts, so two
// compounds with the same children in a different order are unequal, and a tag holding a NaN does
// not equal itself.
bool nbtList::operator==(const nbtList&) const = default;
bool nbtTag::operator==(const nbtTag&) const = default;
bool nbtNamedTag::operator==(const nbtNamedTag&) const = default;

namespace {

// Big-endian reads over the bytes with a cursor; every read checks what is left first.
class nbtReader {
 public:
  nbtReader(std::string_view bytes, int depthLimit) : bytes_(bytes), depthLimit_(depthLimit) {}

  result<nbtNamedTag> root() {
    auto type = unsignedValue<std::uint8_t>();
    if (!type) return fail(type.error());
    if (*type != nbtCompoundType) return failAt("the root tag is not a compound");
    auto name = string();
    if (!name) return fail(name.error());
    auto tag = payload(*type, 0);
    if (!tag) return fail(tag.error());
    if (at_ != bytes_.size()) return failAt("bytes after the root tag");
    return nbtNamedTag{std::move(*name), std::move(*tag)};
  }

 private:
  // The offset is where the cursor stands: the start of a number that is cut short, but one past a
  // type byte that was read and then refused, so a wrong root type reports byte 1.
  std::unexpected<error> failAt(std::string_view what) const {
    return fail("NBT: " + std::string(what) + " at byte " + std::to_string(at_));
  }

  // Cannot wrap below zero, because at_ moves only after the bytes it skips were checked to exist.
  std::size_t left() const { return bytes_.size() - at_; }

  template <class T>
  result<T> unsignedValue() {
    if (left() < sizeof(T)) return failAt("the data ends inside a value");
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
      value = static_cast<T>((value << 8) | static_cast<unsigned char>(bytes_[at_ + i]));
    at_ += sizeof(T);
    return value;
  }

  template <class T>
  result<T> number() {
    if constexpr (std::is_same_v<T, float>) {
      auto bits = unsignedValue<std::uint32_t>();
      if (!bits) return fail(bits.error());
      // Takes over the bit pattern instead of converting the number: 0x3F800000 becomes 1.0, not
      // 1065353216.0.
      return std::bit_cast<float>(*bits);
    } else if constexpr (std::is_same_v<T, double>) {
      auto bits = unsignedValue<std::uint64_t>();
      if (!bits) return fail(bits.error());
      return std::bit_cast<double>(*bits);
    } else {
      auto bits = unsignedValue<std::make_unsigned_t<T>>();
      if (!bits) return fail(bits.error());
      // Reads a set top bit as the sign, so the byte 0xFF becomes -1.
      return static_cast<T>(*bits);
    }
  }

  result<std::string> string() {
    auto length = unsignedValue<std::uint16_t>();
    if (!length) return fail(length.error());
    if (left() < *length) return failAt("a string runs past the end");
    std::string out(bytes_.substr(at_, *length));
    at_ += *length;
    return out;
  }

  // A count of items of at least itemSize bytes each, which must fit in what is left: a
  // damaged count never makes the reader allocate more than the file could hold.
  result<std::size_t> count(std::size_t itemSize) {
    auto value = number<std::int32_t>();
    if (!value) return fail(value.error());
    if (*value < 0) return failAt("a negative length");
    auto items = static_cast<std::size_t>(*value);
    // Dividing avoids the overflow that items * itemSize could have. With 10 bytes left and 4-byte
    // items, 10 / 4 allows 2 items and refuses 3.
    if (itemSize > 0 && items > left() / itemSize) return failAt("a length past the end");
    return items;
  }

  template <class T>
  result<std::vector<T>> array() {
    auto items = count(sizeof(T));
    if (!items) return fail(items.error());
    std::vector<T> out;
    out.reserve(*items);
    // The result is used unchecked because count has already shown that every item's bytes are
    // there.
    for (std::size_t i = 0; i < *items; ++i) out.push_back(*number<T>());
    return out;
  }

  result<nbtTag> payload(std::uint8_t type, int depth) {
    switch (type) {
      case 1: return wrap(number<std::int8_t>());
      case 2: return wrap(number<std::int16_t>());
      case 3: return wrap(number<std::int32_t>());
      case 4: return wrap(number<std::int64_t>());
      case 5: return wrap(number<float>());
      case 6: return wrap(number<double>());
      case 7: return wrap(array<std::int8_t>());
      case 8: return wrap(string());
      case 9: return list(depth);
      case 10: return compound(depth);
      case 11: return wrap(array<std::int32_t>());
      case 12: return wrap(array<std::int64_t>());
      default: return failAt("a tag type the format does not have");
    }
  }

  template <class T>
  static result<nbtTag> wrap(result<T> value) {
    if (!value) return fail(value.error());
    // The value's own C++ type picks the variant alternative, so type() gives back the number
    // payload switched on.
    return nbtTag{std::move(*value)};
  }

  result<nbtTag> list(int depth) {
    // The root compound is at depth 0, so a limit of 1 allows it but no list or compound inside
    // it.
    if (depth + 1 > depthLimit_) return failAt("tags nested too deeply");
    auto elementType = unsignedValue<std::uint8_t>();
    if (!elementType) return fail(elementType.error());
    // Checked before the loop because an empty list never reaches payload, which would otherwise
    // be the one to refuse the type.
    if (*elementType > 12) return failAt("a tag type the format does not have");
    // Every item takes at least one byte except in a list of nothing (type 0), which must be
    // empty.
    auto items = count(*elementType == 0 ? 0 : 1);
    if (!items) return fail(items.error());
    if (*elementType == 0 && *items != 0) return failAt("a list of end tags");
    nbtList out{*elementType, {}};
    for (std::size_t i = 0; i < *items; ++i) {
      auto item = payload(*elementType, depth + 1);
      if (!item) return fail(item.error());
      out.items.push_back(std::move(*item));
    }
    return nbtTag{std::move(out)};
  }

  result<nbtTag> compound(int depth) {
    if (depth + 1 > depthLimit_) return failAt("tags nested too deeply");
    nbtCompound out;
    while (true) {
      auto type = unsignedValue<std::uint8_t>();
      if (!type) return fail(type.error());
      // The end marker is a lone zero byte, so no name may be read after it.
      if (*type == 0) break;
      auto name = string();
      if (!name) return fail(name.error());
      auto tag = payload(*type, depth + 1);
      if (!tag) return fail(tag.error());
      // Repeated names are all kept, in file order.
      out.push_back({std::move(*name), std::move(*tag)});
    }
    return nbtTag{std::move(out)};
  }

  std::string_view bytes_;
  int depthLimit_;
  std::size_t at_ = 0;
};

template <class T>
void putNumber(std::string& out, T value) {
  using bitsType = std::conditional_t<
      sizeof(T) == 1, std::uint8_t,
      std::conditional_t<sizeof(T) == 2, std::uint16_t,
                         std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
  auto bits = std::bit_cast<bitsType>(value);
  // Highest byte first: the 16-bit value 258 (0x0102) goes out at shift 8 as 01, then at shift 0
  // as 02.
  for (int shift = static_cast<int>(sizeof(T) * 8) - 8; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

void putString(std::string& out, const std::string& text) {
  // The length counts bytes, not characters.
  putNumber(out, static_cast<std::uint16_t>(text.size()));
  out += text;
}

void putPayload(std::string& out, const nbtTag& tag);

template <class T>
void putArray(std::string& out, const std::vector<T>& items) {
  putNumber(out, static_cast<std::int32_t>(items.size()));
  for (T item : items) putNumber(out, item);
}

void putPayload(std::string& out, const nbtTag& tag) {
  std::visit(
      [&out](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
        } else if constexpr (std::is_arithmetic_v<T>) {
          putNumber(out, value);
        } else if constexpr (std::is_same_v<T, std::string>) {
          putString(out, value);
        } else if constexpr (std::is_same_v<T, nbtList>) {
          // Written from the stored field, not from the items, so code that adds to an empty list
          // must set elementType to match them.
          out.push_back(static_cast<char>(value.elementType));
          putNumber(out, static_cast<std::int32_t>(value.items.size()));
          for (const auto& item : value.items) putPayload(out, item);
        } else if constexpr (std::is_same_v<T, nbtCompound>) {
          for (const auto& child : value) {
            // A child must hold a value: an empty variant would write 0, which a reader takes as
            // the end of the compound.
            out.push_back(static_cast<char>(child.tag.type()));
            putString(out, child.name);
            putPayload(out, child.tag);
          }
          out.push_back('\0');
        } else {
          putArray(out, value);
        }
      },
      tag.value);
}

}  // namespace

result<nbtNamedTag> readNamedBinaryTags(std::string_view bytes, int depthLimit) {
  return nbtReader(bytes, depthLimit).root();
}

std::string writeNamedBinaryTags(const nbtNamedTag& root) {
  std::string out;
  out.push_back(static_cast<char>(root.tag.type()));
  putString(out, root.name);
  putPayload(out, root.tag);
  return out;
}

// U+1F600 shows the longest case: less 0x10000 it is 0xF600, which splits into D83D and DE00 and
// comes out as the six bytes ED A0 BD ED B8 80.
std::string javaModifiedUTF8(std::string_view utf8) {
  std::string out;
  auto put3 = [&out](char32_t unit) {
    out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
    out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
  };
  for (char32_t c : codePoints(utf8)) {
    if (c == 0) {
      // Keeps a zero byte out of the encoded text.
      out += "\xC0\x80";
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      put3(c);
    } else {
      char32_t v = c - 0x10000;
      put3(0xD800 + (v >> 10));
      put3(0xDC00 + (v & 0x3FF));
    }
  }
  return out;
}

// Returns the first match when a name is repeated. A name with NUL or characters past U+FFFF has
// to go through javaModifiedUTF8 first, or its bytes will not match.
const nbtTag* nbtChild(const nbtCompound& compound, std::string_view name) {
  for (const auto& child : compound)
    if (child.name == name) return &child.tag;
  return nullptr;
}

// The pointer leads into the compound's vector, so adding or removing children can leave it
// dangling.
nbtTag* nbtChild(nbtCompound& compound, std::string_view name) {
  for (auto& child : compound)
    if (child.name == name) return &child.tag;
  return nullptr;
}

}  // namespace kestro
