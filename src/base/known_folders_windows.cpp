// %AppData% and %ProgramData%, read in UTF-16 so that a Hangul user name stays intact.
#include "base/windows_api.h"
// The COM and shell headers below come after windows.h, whose types they use.
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <string>

#include "base/environment.h"
#include "base/known_folders.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

// {3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}: FOLDERID_RoamingAppData, spelled out so that the
// build does not need the GUID library.
constexpr KNOWNFOLDERID roamingAppDataFolder = {
    0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};

}  // namespace

result<fs::path> userConfigDir() {
  // The variable first: it is what every other program reads, and a player who points it
  // elsewhere (a portable setup) means it.
  std::wstring appData = environmentVariable(L"APPDATA");
  if (!appData.empty()) return fs::path(appData);
  PWSTR folder = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(roamingAppDataFolder, KF_FLAG_DEFAULT, nullptr, &folder)) && folder) {
    fs::path found(folder);
    CoTaskMemFree(folder);
    if (!found.empty()) return found;
  } else if (folder) {
    CoTaskMemFree(folder);
  }
  return fail("%AppData% is not defined");
}

fs::path asciiOnlySharedFolder() {
  const std::wstring folder = environmentVariable(L"ProgramData");
  const bool ascii = std::all_of(folder.begin(), folder.end(), [](wchar_t c) { return c > 0 && c < 0x80; });
  if (folder.empty() || !ascii) return {};
  return fs::path(folder);
}

}  // namespace kestro
