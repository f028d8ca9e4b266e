// Little-endian fields inside binary files the tests take apart or alter (ZIP headers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestro {

// The width-byte (at most 4) little-endian number at offset at.
inline std::uint32_t readLittle(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Overwrites the 4-byte little-endian number at offset at.
inline void writeLittle32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace kestro
