// Little-endian fields inside binary files the tests take apart or alter (ZIP headers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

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

// Rewrites the uncompressed size that the archive records for its only entry, in the central
// directory and in the local header, leaving the data as it is.
inline std::string withRecordedSize(std::string archive, std::uint32_t size) {
  std::size_t end = archive.size() - 22;
  EXPECT_EQ(readLittle(archive, end, 4), 0x06054b50u);
  EXPECT_EQ(readLittle(archive, end + 10, 2), 1u);
  std::size_t central = readLittle(archive, end + 16, 4);
  std::size_t local = readLittle(archive, central + 42, 4);
  writeLittle32(archive, central + 24, size);
  writeLittle32(archive, local + 22, size);
  return archive;
}

}  // namespace kestro
