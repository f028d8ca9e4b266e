#include "fakes/png_image.h"

#include <array>
#include <string_view>

namespace kestro {

namespace {

void appendBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

std::uint32_t pngChunkCRC(std::string_view bytes) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> entries{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      entries[n] = c;
    }
    return entries;
  }();
  std::uint32_t c = 0xffffffffu;
  for (unsigned char byte : bytes) c = table[(c ^ byte) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

std::uint32_t zlibAdler(std::string_view bytes) {
  std::uint32_t a = 1, b = 0;
  for (unsigned char byte : bytes) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

void appendChunk(std::string& out, std::string_view type, std::string_view data) {
  appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  std::string typed(type);
  typed += data;
  out += typed;
  appendBigEndian(out, pngChunkCRC(typed));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string storedZlib(std::string_view raw) {
  std::string out{"\x78\x01", 2};
  std::size_t at = 0;
  do {
    const std::size_t length = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + length == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<char>(length & 0xff));
    out.push_back(static_cast<char>(length >> 8));
    out.push_back(static_cast<char>(~length & 0xff));
    out.push_back(static_cast<char>((~length >> 8) & 0xff));
    out.append(raw.substr(at, length));
    at += length;
  } while (at < raw.size());
  appendBigEndian(out, zlibAdler(raw));
  return out;
}

}  // namespace

std::string pngImage(int width, int height, const pixelColour& colour) {
  std::string out{"\x89PNG\r\n\x1a\n", 8};
  std::string header;
  appendBigEndian(header, static_cast<std::uint32_t>(width));
  appendBigEndian(header, static_cast<std::uint32_t>(height));
  header += std::string{"\x08\x06\x00\x00\x00", 5};  // 8 bits, RGBA, deflate, no filter, no interlace
  appendChunk(out, "IHDR", header);
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter on this row
    for (int x = 0; x < width; ++x) appendBigEndian(raw, colour(x, y));
  }
  appendChunk(out, "IDAT", storedZlib(raw));
  appendChunk(out, "IEND", "");
  return out;
}

std::string skinImage(std::uint32_t face, std::uint32_t hat, std::uint32_t body) {
  return pngImage(64, 64, [=](int x, int y) -> std::uint32_t {
    if (x >= 8 && x < 16 && y >= 8 && y < 16) return face;
    if (x >= 40 && x < 48 && y >= 8 && y < 16) return y == 8 ? hat : 0;
    return body;
  });
}

}  // namespace kestro
