// A servers.dat as the game writes it, put together byte by byte from the NBT format rather
// than by the launcher's own writer, so a test of the reader does not check it against itself.
// It holds what a player's list holds after three servers were added in the game: each entry's
// name, ip and icon (base64 PNG), "acceptTextures" for one that was asked about its resource
// pack, and "hidden" as recent versions write it.
#pragma once

#include <cstdint>
#include <string>

namespace kestro {

inline std::string nbtShort(std::uint16_t value) {
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

inline std::string nbtInt(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>((value >> 16) & 0xFF),
          static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

// A named tag's head: its type byte and its name.
inline std::string nbtHead(char type, const std::string& name) {
  return std::string(1, type) + nbtShort(static_cast<std::uint16_t>(name.size())) + name;
}

inline std::string nbtStringTag(const std::string& name, const std::string& value) {
  return nbtHead('\x08', name) + nbtShort(static_cast<std::uint16_t>(value.size())) + value;
}

inline std::string nbtByteTag(const std::string& name, char value) { return nbtHead('\x01', name) + value; }

// A 1×1 PNG in base64, the way the game stores a server's icon.
inline std::string samplePngBase64() {
  return "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
}

inline std::string threeServersDat() {
  const std::string entries[] = {
      nbtStringTag("name", "Hypixel") + nbtStringTag("ip", "mc.hypixel.net") +
          nbtStringTag("icon", samplePngBase64()) + nbtByteTag("acceptTextures", 1) +
          nbtByteTag("hidden", 0) + std::string(1, '\0'),
      nbtStringTag("name", "우리 동네 서버") + nbtStringTag("ip", "192.168.0.10:25570") +
          nbtStringTag("icon", samplePngBase64()) + nbtByteTag("hidden", 0) + std::string(1, '\0'),
      nbtStringTag("name", "Minecraft Server") + nbtStringTag("ip", "play.example.org") +
          nbtStringTag("icon", samplePngBase64()) + nbtByteTag("acceptTextures", 0) +
          nbtByteTag("hidden", 0) + std::string(1, '\0'),
  };
  std::string file = nbtHead('\x0a', "") + nbtHead('\x09', "servers") + '\x0a' + nbtInt(3);
  for (const auto& entry : entries) file += entry;
  return file + '\0';
}

}  // namespace kestro
