// Builds a profile's plan from official documents only, before every install or start.
#pragma once

#include "base/error.h"
#include "base/job_context.h"
#include "content/profiles.h"
#include "install/planning.h"

namespace kestro {

// Builds the plan of a profile. Writes only documents under the game cache; on an error the
// plan must not be used.
result<gamePlan> planGame(const planningHost& host, const jobContext& context, const profile& p);

}  // namespace kestro
