#include "play/game_layout.h"

#include "base/file_removal.h"
#include "base/files.h"
#include "base/symbolic_links.h"
#include "base/text.h"
#include "base/utf8_path.h"
#include "base/zip_archive.h"
#include "content/client_runtime.h"
#include "content/game_options.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

bool isNativeLibraryName(std::string_view fileName) {
  auto dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string extension = lowerASCII(fileName.substr(dot));
  return extension == ".dll" || extension == ".so" || extension == ".dylib" || extension == ".jnilib";
}

// The last element of an entry name; jars made on Windows sometimes separate with "\".
std::string_view lastElement(std::string_view name) {
  auto slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Copies one asset object under its readable name unless something is already there: old games
// may have changed their copy, and the object store stays the reference.
status copyAsset(const assetCopy& copy) {
  std::error_code code;
  auto present = fs::status(copy.destination, code);
  if (!code && fs::exists(present)) return ok;
  auto bytes = readFile(copy.source);
  if (!bytes) return fail(bytes.error());
  return atomicWrite(copy.destination, *bytes);
}

status placeRuntimeLink(const runtimeLink& link) {
  // Reading the link also tells whether a link is there at all, through the platform layer:
  // mingw's std::filesystem cannot read links on Windows.
  auto current = readSymbolicLink(link.path);
  if (current) {
    // Compared in the generic form, which is the stored text itself on POSIX; Windows hands
    // the text back with its own separators.
    auto stored = current->generic_u8string();
    if (std::string(stored.begin(), stored.end()) == link.target) return ok;
    if (auto removed = removeFile(link.path); !removed) return removed;
  } else if (auto type = entryType(link.path); !type && !type.error().is(errorKind::notFound)) {
    return fail(type.error());
  }
  if (auto made = createPrivateDirectories(link.path.parent_path()); !made) return made;
  // Windows keeps links to folders apart from links to files, so ask what the target is; POSIX
  // makes the same link either way. A target that is not there yet gets a file link. Whatever
  // stands at the path and is no link (a file, a folder) is not ours to remove, so the creation
  // fails and says so.
  fs::path target = pathFromUTF8(link.target);
  std::error_code lookCode;
  bool folder = fs::is_directory(link.path.parent_path() / target, lookCode);
  return createSymbolicLink(target, link.path, folder);
}

}  // namespace

status installBuiltInRuntime(const dataPaths& paths, const profile& p) {
  if (p.clientRuntimeTarget().empty()) return ok;
  auto agent = runtimeAgentJar();
  if (!agent) return fail("open ulvo-runtime.jar: file does not exist", errorKind::notFound);
  const fs::path target = paths.builtInRuntimePath(p.ID);
  // Read at most the agent's own size: anything larger differs anyway.
  if (auto current = readFile(target, agent->size()); current && *current == *agent) return ok;
  if (auto inherited = inheritGameOptions(paths, p); !inherited) return inherited;
  return atomicWrite(target, *agent);
}

status installLaunchEntry(const dataPaths& paths) {
  auto entry = carriedLaunchEntry();
  if (!entry) return fail("open kestro-launch.jar: file does not exist", errorKind::notFound);
  const fs::path target = paths.launchEntryJar();
  if (auto current = readFile(target, entry->size()); current && *current == *entry) return ok;
  return atomicWrite(target, *entry);
}

status prepareNativeFiles(const jobContext& context, const gamePlan& plan) {
  if (auto stopped = context.err()) return fail(*stopped);

  // Start from nothing so that natives of an earlier version or loader never stay behind.
  if (auto removed = removeTree(plan.nativeDir); !removed) return removed;
  if (auto made = createPrivateDirectories(plan.nativeDir); !made) return made;
  for (const fs::path& jar : plan.natives)
    if (auto extracted = extractNatives(jar, plan.nativeDir); !extracted) return extracted;

  for (const assetCopy& copy : plan.assetDirCopies) {
    if (auto stopped = context.err()) return fail(*stopped);
    if (auto copied = copyAsset(copy); !copied) return copied;
  }

  for (const runtimeLink& link : plan.runtimeLinks)
    if (auto placed = placeRuntimeLink(link); !placed) return placed;

  // A link here could point anywhere; the launch starts only the file the runtime put there.
  auto java = entryType(plan.java);
  if (!java) return fail(java.error());
  if (*java != fs::file_type::regular) return fail(std::string(javaNotAFileText));
  return ok;
}

status extractNatives(const fs::path& jar, const fs::path& destination) {
  auto archive = zipArchive::openFile(jar);
  if (!archive) return fail(archive.error());
  for (const zipEntryInfo& entry : archive->entries()) {
    std::string_view fileName = lastElement(entry.name);
    if (!isNativeLibraryName(fileName) || !entry.regular) continue;
    // The recorded size refuses a hostile entry before any of it is inflated; the read limit
    // holds when the record understates it.
    if (entry.size > nativeLibraryLimit) return fail(std::string(nativeTooLargeText));
    auto bytes = archive->readEntryAt(entry.index, nativeLibraryLimit, nativeTooLargeText);
    if (!bytes) return fail(bytes.error());
    auto target = safeChild(destination, fileName);
    if (!target) return fail(target.error());
    if (auto written = atomicWrite(*target, *bytes); !written) return written;
  }
  return ok;
}

}  // namespace kestro
