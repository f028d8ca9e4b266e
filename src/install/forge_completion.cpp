#include "install/forge_completion.h"

#include <algorithm>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "base/child_process.h"
#include "base/files.h"
#include "base/folder_lock.h"
#include "base/utf8_path.h"
#include "net/downloads.h"

namespace kestro {

namespace {

constexpr std::string_view forgeProfilesDocument = R"({"profiles":{}})";

bool generatedFilesVerify(const forgeSetup& setup) {
  return std::ranges::all_of(setup.generated,
                             [](const downloadJob& job) { return verifies(job.destination, job.file); });
}

bool forgeReceiptHolds(const forgeSetup& setup) {
  std::string recorded;
  if (!readJSON(setup.root / pathFromUTF8(forgeReceiptName), recorded)) return false;
  return recorded == setup.version && generatedFilesVerify(setup);
}

// The installer works on an official-launcher style folder: the base version's document and jar
// under versions/<game>/, named after the game version with the source's own extension.
status copyBaseVersionFile(const jobContext& context, const forgeSetup& setup,
                           const std::filesystem::path& source) {
  if (auto stopped = context.err()) return fail(*stopped);
  auto bytes = readFile(source, static_cast<std::uint64_t>(declaredSizeLimit));
  if (!bytes) return fail(bytes.error());
  const std::string name = utf8Path(source.filename());
  const auto dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  return atomicWrite(
      setup.root / "versions" / pathFromUTF8(setup.game) / pathFromUTF8(setup.game + extension), *bytes);
}

// The installer refuses a folder without a launcher profile list; one that is there is the
// installer's own business and stays as it is.
status ensureLauncherProfiles(const forgeSetup& setup) {
  const auto file = setup.root / "launcher_profiles.json";
  auto existing = entryType(file);
  if (existing) return ok;
  if (!existing.error().is(errorKind::notFound)) return fail(existing.error());
  return atomicWrite(file, forgeProfilesDocument);
}

// Starts the installer and waits for it; a cancellation of the context kills it.
status runForgeInstallerProcess(const jobContext& context, const processOptions& options,
                                const processLog& log) {
  if (auto stopped = context.err()) return fail(*stopped);
  auto started = quietProcess::start(options, log);
  if (!started) return fail(started.error());
  std::unique_ptr<quietProcess> process = std::move(*started);
  std::stop_callback killOnCancel(context.token(), [&process] { process->stop(); });
  return process->wait();
}

}  // namespace

status completeForge(const jobContext& context, const gamePlan& plan, const hostPlatform& platform,
                     const forgeProgress& progress) {
  if (!plan.forge) return ok;
  const forgeSetup& setup = *plan.forge;
  if (forgeReceiptHolds(setup)) return ok;

  for (const auto& source : {setup.parentJSON, setup.parentJAR})
    if (auto copied = copyBaseVersionFile(context, setup, source); !copied) return copied;
  if (auto profiles = ensureLauncherProfiles(setup); !profiles) return profiles;
  // One installer at a time in a build folder: a second one would write over the first's files.
  auto held = folderLock::take(setup.root / pathFromUTF8(forgeLockName));
  if (!held) return fail(held.error());
  if (!*held) return fail(std::string(forgeBusyText));

  const auto logPath = setup.root / pathFromUTF8(forgeInstallLogName);
  auto log = processLog::open(logPath, 0666);
  if (!log) return fail(log.error());
  if (progress) progress("planning", forgePreparingDetail, 0, 0);

  // The console Java beside the game's: the installer is a console program.
  processOptions options{
      plan.java.parent_path() / pathFromUTF8(platform.javaConsoleExecutable),
      {"-Djava.awt.headless=true", "-jar", utf8Path(setup.installer), "--installClient",
       utf8Path(setup.root)},
      setup.root,
  };
  // A launcher that is killed takes its installer along: a restart would otherwise run a second
  // one beside it in the same folder.
  options.endsWithLauncher = true;
  if (auto ran = runForgeInstallerProcess(context, options, *log); !ran)
    return fail("Forge 준비에 실패했어요 (" + ran.error().text + "). 로그: " + utf8Path(logPath));

  if (!generatedFilesVerify(setup))
    return fail("Forge가 생성한 파일이 공식 체크섬과 일치하지 않아요. 로그: " + utf8Path(logPath));
  return writeJSON(setup.root / pathFromUTF8(forgeReceiptName), setup.version);
}

}  // namespace kestro
