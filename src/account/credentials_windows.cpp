// Account protection through the Windows data protection service (DPAPI), bound to the current
// Windows user. Another user, or the same file on another machine, cannot unprotect it.
#include "base/windows_api.h"
// dpapi.h needs the types of windows.h first.
#include <dpapi.h>

#include <limits>
#include <new>

#include "account/credentials.h"
#include "base/windows_text.h"

namespace kestro {

namespace {

// The system's output buffer, released with LocalFree on every way out.
struct systemBlob {
  DATA_BLOB blob{};
  ~systemBlob() {
    if (blob.pbData) LocalFree(blob.pbData);
  }
  systemBlob() = default;
  systemBlob(const systemBlob&) = delete;
  systemBlob& operator=(const systemBlob&) = delete;
};

}  // namespace

// The key lives in the user's profile, where the system keeps it whole.
result<std::optional<std::string>> renewDamagedAccountKey() { return std::optional<std::string>(); }

result<std::string> transformAccount(accountProtection operation, std::string_view bytes) {
  if (bytes.empty()) return fail(std::string(emptyAccountDataText));
  if (bytes.size() > std::numeric_limits<DWORD>::max()) return fail(systemErrorText(ERROR_INVALID_PARAMETER));
  DATA_BLOB input{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
  systemBlob output;
  // No description, no extra entropy, no prompt: the protection is bound to the current user
  // alone, and UI_FORBIDDEN makes sure the system never shows a dialog for it.
  BOOL done = operation == accountProtection::protect
                  ? CryptProtectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                                     &output.blob)
                  : CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                                       &output.blob);
  if (!done) return fail(systemErrorText(GetLastError()));
  try {
    return std::string(reinterpret_cast<const char*>(output.blob.pbData), output.blob.cbData);
  } catch (const std::bad_alloc&) {
    return fail(systemErrorText(ERROR_NOT_ENOUGH_MEMORY));
  }
}

}  // namespace kestro
