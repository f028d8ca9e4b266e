// The official Java runtime a game version names, installed into the shared game cache: the
// launcher never uses a Java installation of the machine.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.h"
#include "base/job_context.h"
#include "install/planning.h"

namespace kestro {

inline constexpr std::string_view javaCatalogPath =
    "v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";

// Picks the runtime of the version's component for this platform, fetches its file manifest and
// plans its files and links. Sets java.
status planJava(const planningHost& host, const jobContext& context, gamePlan& plan,
                const std::filesystem::path& cacheRoot);

// Whether a runtime link stays inside the runtime: linkPath is the link's own relative path.
bool validRuntimeLink(std::string_view linkPath, std::string_view target);

}  // namespace kestro
