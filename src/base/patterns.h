// The patterns that distrust outside data, compiled once and shared by every unit that tests
// names, versions and digests taken from stored or downloaded documents. Each matches the whole
// text.
#pragma once

#include <string_view>

namespace kestro {

bool isSHA1Hex(std::string_view text);        // a SHA-1 digest in hexadecimal, any letter case
bool isSHA256Hex(std::string_view text);      // a SHA-256 digest in hexadecimal, any letter case
bool isSHA512Hex(std::string_view text);      // a SHA-512 digest in hexadecimal, any letter case
bool isJavaClassName(std::string_view text);  // a dotted Java main class name
bool isSafeToken(std::string_view text);      // ids, version names, Maven parts, file names
bool isGameVersion(std::string_view text);    // "1.20.1", "26.1"
bool isModrinthID(std::string_view text);     // Modrinth project and version ids
bool isHostLabel(std::string_view text);  // one label of a host name: 1 to 63 letters, digits, inner hyphens
bool isApplicationID(std::string_view text);    // a Microsoft application ID: a GUID, any letter case
bool isPlayerID(std::string_view text);         // a Minecraft profile id: 32 hexadecimal digits, no dashes
bool isPlayerName(std::string_view text);       // a Minecraft player name: 1 to 16 letters, digits, "_"
bool isSkinTexturePath(std::string_view text);  // "/texture/" and a hexadecimal texture hash

}  // namespace kestro
