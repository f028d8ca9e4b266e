// What the game needs beside its downloads, laid out before every install or start: native
// libraries unpacked from the plan's native jars, asset copies under readable names for old
// versions, the Java runtime's symbolic links, the runtime agent inside the profile folder; and
// before a start, the launch entry the game starts through.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/error.h"
#include "base/job_context.h"
#include "content/data_paths.h"
#include "content/profiles.h"
#include "install/planning.h"

namespace kestro {

// A native library larger than this is no library the game loads.
inline constexpr std::uint64_t nativeLibraryLimit = 64ull << 20;
inline constexpr std::string_view nativeTooLargeText = "네이티브 라이브러리 파일 크기가 너무 커요.";
inline constexpr std::string_view javaNotAFileText = "Java 실행 파일이 올바르지 않습니다.";

// Writes the carried runtime agent to the profile's .ulvo/ulvo-runtime.jar when the profile has
// a runtime target and the file there differs; before that write the profile inherits game
// options. A profile without a target, or with an identical agent, is left untouched.
status installBuiltInRuntime(const dataPaths& paths, const profile& p);

// Writes the carried launch entry JAR to the shared game cache when the file there differs, so
// that a game can be started through it (see play/launch_handover).
status installLaunchEntry(const dataPaths& paths);

// Empties the natives folder and unpacks every native jar into it, makes missing asset copies,
// puts the runtime links in place and checks that the Java executable is a regular file.
// Cancellation is noticed before the first step and between asset copies.
status prepareNativeFiles(const jobContext& context, const gamePlan& plan);

// Unpacks the regular entries ending in .dll, .so, .dylib or .jnilib (any letter case) of a jar
// directly into destination, dropping the folders inside the jar; a later entry of the same
// file name replaces an earlier one.
status extractNatives(const std::filesystem::path& jar, const std::filesystem::path& destination);

}  // namespace kestro
