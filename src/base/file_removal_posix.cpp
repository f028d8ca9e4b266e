// Removing and replacing names once each: nothing holds a name against it here.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/file_removal.h"

namespace kestro {

namespace fs = std::filesystem;

status replaceFile(const fs::path& from, const fs::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0)
    return fail("rename " + from.string() + " " + to.string() + ": " + std::strerror(errno));
  return ok;
}

status removeFile(const fs::path& path) {
  std::error_code code;
  fs::remove(path, code);
  if (code) return fail(fileError("remove", path, code));
  return ok;
}

status removeTree(const fs::path& folder) {
  std::error_code code;
  fs::remove_all(folder, code);
  if (code) return fail(fileError("remove", folder, code));
  return ok;
}

}  // namespace kestro
