// The outside hosts the launcher names itself. The download allow-list holds exactly these;
// every URL the program builds starts from one of them.
#pragma once

#include <string>
#include <string_view>

namespace kestro::hosts {

inline constexpr std::string_view versionMetadata = "piston-meta.mojang.com";
inline constexpr std::string_view launcherMetadata = "launchermeta.mojang.com";
inline constexpr std::string_view gameData = "piston-data.mojang.com";
inline constexpr std::string_view legacyGameData = "launcher.mojang.com";
inline constexpr std::string_view gameLibraries = "libraries.minecraft.net";
inline constexpr std::string_view assetObjects = "resources.download.minecraft.net";
inline constexpr std::string_view forgeMaven = "maven.minecraftforge.net";
inline constexpr std::string_view forgeFiles = "files.minecraftforge.net";
inline constexpr std::string_view mavenCentral = "repo1.maven.org";
inline constexpr std::string_view fabricMetadata = "meta.fabricmc.net";
inline constexpr std::string_view fabricMaven = "maven.fabricmc.net";
inline constexpr std::string_view legacyFabricMetadata = "meta.legacyfabric.net";
inline constexpr std::string_view legacyFabricRepository = "repo.legacyfabric.net";
inline constexpr std::string_view legacyFabricMaven = "maven.legacyfabric.net";
inline constexpr std::string_view modrinthAPI = "api.modrinth.com";
inline constexpr std::string_view modrinthCDN = "cdn.modrinth.com";
// The launcher's own releases: the signed update feed and the installers it names.
inline constexpr std::string_view updates = "updates.kestrolauncher.com";
// Where the Minecraft services keep the players' skins.
inline constexpr std::string_view skinTextures = "textures.minecraft.net";

// The Microsoft sign-in services. They are not download hosts: they are reached only by the
// sign-in requests, never through the download gate, so they stay off the allow-list.
inline constexpr std::string_view identity = "login.microsoftonline.com";
inline constexpr std::string_view xboxUserAuthentication = "user.auth.xboxlive.com";
inline constexpr std::string_view xboxSecureTokens = "xsts.auth.xboxlive.com";
inline constexpr std::string_view minecraftServices = "api.minecraftservices.com";

// The relying parties the Xbox services issue tokens for: Xbox Live itself, then the Minecraft
// services.
inline constexpr std::string_view xboxLiveRelyingParty = "http://auth.xboxlive.com";
inline constexpr std::string_view minecraftRelyingParty = "rp://api.minecraftservices.com/";

// "https://" + host + "/"
inline std::string https(std::string_view host) {
  std::string url = "https://";
  url += host;
  url += '/';
  return url;
}

}  // namespace kestro::hosts
