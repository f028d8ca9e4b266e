// Every place the launcher reads or writes, resolved from its two roots in one spot, so that no
// unit builds a path of another unit's files by hand.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/utf8_path.h"

namespace kestro {

struct dataPaths {
  std::filesystem::path root;       // the data directory
  std::filesystem::path minecraft;  // the official game directory, never created by us

  std::filesystem::path profilesFile() const { return root / "profiles.json"; }
  std::filesystem::path serversFile() const { return root / "servers.json"; }
  std::filesystem::path accountFile() const { return root / "account.bin"; }
  std::filesystem::path accountSettingsFile() const { return root / "account-settings.json"; }
  // The signed-in accounts other than the current one, which stays alone in account.bin so that
  // an older launcher still finds it there.
  std::filesystem::path otherAccountsFile() const { return root / "kestro-accounts.json"; }
  // The skin of a signed-in player. Player ids reach the file system only once checked as 32
  // hexadecimal digits.
  std::filesystem::path skinFile(std::string_view playerID) const {
    return root / "kestro-skins" / pathFromUTF8(std::string(playerID) + ".png");
  }
  std::filesystem::path crashPath(std::string_view profileID) const {
    return root / "crash-analysis" / pathFromUTF8(std::string(profileID) + ".json");
  }
  std::filesystem::path modBackups(std::string_view profileID) const {
    return root / "mod-backups" / pathFromUTF8(profileID);
  }
  // The one backup of a managed mod: the file its last update replaced. Mod ids reach it only
  // from the managed catalog.
  std::filesystem::path backupMod(std::string_view profileID, std::string_view modID) const {
    return modBackups(profileID) / pathFromUTF8(std::string(modID) + ".jar");
  }
  // The mods a profile keeps at their version and those that may take pre-releases.
  std::filesystem::path modHoldsFile(std::string_view profileID) const {
    return root / "mod-holds" / pathFromUTF8(std::string(profileID) + ".json");
  }
  // The files that "update all" replaced, one per mods-folder file name, and the record of that
  // batch. Managed mods keep their own backups beside, under their mod id.
  std::filesystem::path updateBackups(std::string_view profileID) const {
    return modBackups(profileID) / "updated";
  }
  // The resource packs an update replaced, one per file name of the resourcepacks folder.
  std::filesystem::path packBackups(std::string_view profileID) const {
    return modBackups(profileID) / "packs";
  }
  std::filesystem::path updateBatchFile(std::string_view profileID) const {
    return modBackups(profileID) / "kestro-update-batch.json";
  }
  // How long each profile has been played, and when last.
  std::filesystem::path playTimePath(std::string_view profileID) const {
    return root / "play-time" / pathFromUTF8(std::string(profileID) + ".json");
  }
  // The game that runs now, for a launcher started while it still runs.
  std::filesystem::path runningGameFile() const { return root / "running-game.json"; }
  std::filesystem::path launcherBackups() const { return root / "launcher-backup"; }
  // The mods the player removed from a profile, one folder each, until restored or expired.
  std::filesystem::path modTrash(std::string_view profileID) const {
    return root / "mod-trash" / pathFromUTF8(profileID);
  }
  // The profiles the player deleted, one folder each, until they are restored or expire.
  std::filesystem::path trash() const { return root / "trash"; }
  // The profile the player last chose, for the page after a restart.
  std::filesystem::path selectionFile() const { return root / "kestro-selection.json"; }
  // What Modrinth said about the files of the profiles' folders, per digest.
  std::filesystem::path modSourcesFile() const { return root / "kestro-mod-sources.json"; }
  // The player's launcher settings (content/launcher_settings).
  std::filesystem::path settingsFile() const { return root / "kestro-settings.json"; }
  std::filesystem::path instances() const { return root / "instances"; }
  std::filesystem::path gameCache() const { return root / "game-cache"; }
  std::filesystem::path versionManifestCache() const { return gameCache() / "versions.json"; }
  // The class every game starts with, shared by all profiles.
  std::filesystem::path launchEntryJar() const { return gameCache() / "kestro-launch.jar"; }

  // A profile's game folder. Profile ids reach the file system only as built-in, "custom-" and
  // "quick-" ids, all made of letters, digits, ".", "-", "_" and "+".
  std::filesystem::path gameDir(std::string_view profileID) const {
    return root / "instances" / pathFromUTF8(profileID);
  }
  std::filesystem::path modsDir(std::string_view profileID) const { return gameDir(profileID) / "mods"; }
  std::filesystem::path resourcePacksDir(std::string_view profileID) const {
    return gameDir(profileID) / "resourcepacks";
  }
  std::filesystem::path clientRuntimeDir(std::string_view profileID) const {
    return gameDir(profileID) / "kestro-client-runtime";
  }
  std::filesystem::path builtInRuntimePath(std::string_view profileID) const {
    return gameDir(profileID) / ".ulvo" / "ulvo-runtime.jar";
  }
};

}  // namespace kestro
