/*
 * Adds the high-performance choice to the current user's registry value for one program: reads the
 * old text, lets withHighPerformanceGPU rewrite it and stores the result.
 */
#include "play/graphics_preference.h"

#include "base/windows_api.h"
#include "base/windows_text.h"

namespace kestro {

status preferHighPerformanceGPU(const std::filesystem::path& program) {
  auto key = wideFromUTF8(gpuPreferencesKey);
  if (!key) return std::unexpected(key.error());
  // Named as the system names the program: its full path with backslashes.
  const std::wstring name = std::filesystem::absolute(program).lexically_normal().make_preferred().wstring();
  // What is there now, so that the system's other entries survive.
  std::wstring current;
  DWORD bytes = 0;
  // Asks only for the size, which counts the closing null; a size of one wchar_t is an empty text.
  LSTATUS read =
      RegGetValueW(HKEY_CURRENT_USER, key->c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes);
  if (read == ERROR_SUCCESS && bytes > sizeof(wchar_t)) {
    current.resize(bytes / sizeof(wchar_t));
    read = RegGetValueW(HKEY_CURRENT_USER, key->c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, current.data(),
                        &bytes);
    // For example, 34 bytes are 17 wide characters, of which the null is dropped, leaving 16.
    current.resize(read == ERROR_SUCCESS ? bytes / sizeof(wchar_t) - 1 : 0);
  } else if (read != ERROR_SUCCESS && read != ERROR_FILE_NOT_FOUND) {
    // A value that is merely missing counts as empty; other failures end here, before anything is
    // written.
    return fail("GPU preference: " + systemErrorText(static_cast<unsigned long>(read)));
  }
  auto text = wideFromUTF8(withHighPerformanceGPU(utf8FromWide(current)));
  if (!text) return std::unexpected(text.error());
  const LSTATUS written =
      RegSetKeyValueW(HKEY_CURRENT_USER, key->c_str(), name.c_str(), REG_SZ, text->c_str(),
                      static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t)));
  if (written != ERROR_SUCCESS)
    return fail("GPU preference: " + systemErrorText(static_cast<unsigned long>(written)));
  return ok;
}

}  // namespace kestro
