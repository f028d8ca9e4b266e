// The end of a modern Forge install: the official installer run once per build, headless and
// without a window, in the build folder, and every file it must generate checked against the
// digest the plan expects. A receipt lets later starts skip the run while those files verify.
#pragma once

#include <functional>
#include <string_view>

#include "base/error.h"
#include "base/job_context.h"
#include "install/host_platform.h"
#include "install/planning.h"

namespace kestro {

inline constexpr std::string_view forgeReceiptName = ".kestro-forge-complete.json";
inline constexpr std::string_view forgeInstallLogName = "kestro-forge-install.log";
// Held in the build folder while its installer runs.
inline constexpr std::string_view forgeLockName = ".kestro-forge.lock";
inline constexpr std::string_view forgeBusyText =
    "다른 Forge 설치가 이 폴더에서 진행 중이에요. 끝난 뒤 다시 시도해 주세요.";
inline constexpr std::string_view forgePreparingDetail = "Forge 실행 파일을 준비하는 중";

// Where the installer run is announced: phase, detail, done, total.
using forgeProgress =
    std::function<void(std::string_view phase, std::string_view detail, long long done, long long total)>;

// Runs after the downloads: nothing for a plan without a Forge setup, nothing for a build whose
// receipt holds and whose generated files verify; otherwise lays the build folder out as an
// official game folder, runs the installer with the runtime's console Java (cancelling the
// context kills it) and writes the receipt only when every generated file verifies.
status completeForge(const jobContext& context, const gamePlan& plan, const hostPlatform& platform,
                     const forgeProgress& progress);

}  // namespace kestro
