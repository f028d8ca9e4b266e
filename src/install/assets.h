// The game's sounds, languages and other resources: content-addressed objects listed by an
// asset index that the version document names, shared by every version in one store.
#pragma once

#include <filesystem>

#include "base/error.h"
#include "base/job_context.h"
#include "install/planning.h"

namespace kestro {

// Fetches the index (its digest comes from the version document), plans one job per object and,
// for old indexes that read objects by name, the copies under readable names. Sets
// virtualAssets.
status planAssets(const planningHost& host, const jobContext& context, gamePlan& plan,
                  const std::filesystem::path& gameDir);

}  // namespace kestro
