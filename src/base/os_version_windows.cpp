// The true Windows version, which the usual call hides from programs without a manifest.
#include "base/windows_api.h"

#include "base/os_version.h"

namespace kestro {

std::string osVersion() {
  // GetVersionEx lies to programs without a compatibility manifest (it reports Windows 8);
  // RtlGetVersion tells the truth. It is looked up at run time because the import library
  // does not declare it.
  using rtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  static_assert(sizeof(OSVERSIONINFOW) == 276);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (!ntdll) return "";
  FARPROC found = GetProcAddress(ntdll, "RtlGetVersion");
  if (!found) return "";
  // Going through void(*)() is the sanctioned way to change a function pointer's type
  // without GCC's cast-function-type warning.
  auto rtlGetVersion = reinterpret_cast<rtlGetVersionFunction>(reinterpret_cast<void (*)()>(found));
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (rtlGetVersion(&info) != 0) return "";
  return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
         std::to_string(info.dwBuildNumber);
}

}  // namespace kestro
