// The desktop on Windows: the page in Edge's application mode, everything else through
// ShellExecuteW, and the Explorer.
#include "base/windows_api.h"
// The COM and shell headers below come after windows.h, whose types they use.
#include <objbase.h>
#include <shellapi.h>

#include "base/desktop_open.h"
#include "base/detached_process.h"
#include "base/environment.h"
#include "base/windows_text.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

// COM is initialised for the length of a shell call, since shell extensions that
// ShellExecuteW may load rely on it; a thread that already has another apartment is used as
// it is.
class comForThisCall {
 public:
  comForThisCall()
      : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~comForThisCall() {
    if (initialised_) CoUninitialize();
  }
  comForThisCall(const comForThisCall&) = delete;
  comForThisCall& operator=(const comForThisCall&) = delete;

 private:
  bool initialised_;
};

}  // namespace

status openInterface(const std::string& url) {
  // Edge's application mode gives the page a window of its own without browser controls. It
  // is installed per machine (either Program Files) or per user (Local AppData).
  for (const wchar_t* variable : {L"ProgramFiles(x86)", L"ProgramFiles", L"LOCALAPPDATA"}) {
    std::wstring folder = environmentVariable(variable);
    if (folder.empty()) continue;
    fs::path edge = fs::path(folder) / L"Microsoft" / L"Edge" / L"Application" / L"msedge.exe";
    std::error_code ignored;
    if (!fs::exists(edge, ignored)) continue;
    if (startDetached(edge, {"--app=" + url})) return ok;
  }
  return shellOpen(url);
}

status shellOpen(const std::string& target) {
  auto wideTarget = wideFromUTF8(target);
  if (!wideTarget) return fail(wideTarget.error());
  comForThisCall com;
  // ShellExecuteW returns an HINSTANCE only for compatibility; it is really a status code in
  // which values above 32 mean success.
  auto code = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wideTarget->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (code <= 32) return fail(std::string(openFailedText));
  return ok;
}

status explorer(const std::string& argument) {
  fs::path program = fs::path(environmentVariable(L"WINDIR")) / L"explorer.exe";
  return startDetached(program, {argument});
}

}  // namespace kestro
