// Kestro Launcher: a loopback server for the launcher page; no window of its own.
#include <string>
#include <vector>

#include "app/startup.h"

#ifdef _WIN32
#include "base/windows_text.h"
#endif

namespace {

int launch(const std::vector<std::string>& arguments, const std::string& programName) {
  auto outcome = kestro::run(arguments, programName);
  if (!outcome) {
    kestro::reportFatalError(outcome.error());
    return 1;
  }
  return *outcome;
}

}  // namespace

#ifdef _WIN32
// Windows hands the command line over in UTF-16; it is turned into UTF-8 once, here.
int wmain(int count, wchar_t** values) {
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(kestro::utf8FromWide(std::wstring_view(values[i])));
  return launch(arguments, "kestro-launcher");
}
#else
int main(int count, char** values) {
  std::vector<std::string> arguments(values + 1, values + count);
  return launch(arguments, "kestro-launcher");
}
#endif
