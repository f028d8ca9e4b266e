// Symbolic links through the standard library, which POSIX links map onto as they are.
#include "base/symbolic_links.h"

namespace kestro {

namespace fs = std::filesystem;

status createSymbolicLink(const fs::path& target, const fs::path& link, bool directory) {
  std::error_code code;
  if (directory)
    fs::create_directory_symlink(target, link, code);
  else
    fs::create_symlink(target, link, code);
  if (code) return fail(fileError("symlink", link, code));
  return ok;
}

result<fs::path> readSymbolicLink(const fs::path& link) {
  std::error_code code;
  fs::path target = fs::read_symlink(link, code);
  if (code) return fail(fileError("readlink", link, code));
  return target;
}

}  // namespace kestro
