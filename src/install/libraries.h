// One library of a version document turned into download jobs, a class path entry and native
// jars, for the three styles that documents use: official (full download data), repository
// (a Maven coordinate and a repository root) and old Forge (a list of acceptable digests).
#pragma once

#include "base/error.h"
#include "base/job_context.h"
#include "install/game_metadata.h"
#include "install/planning.h"

namespace kestro {

// Adds the library's files to the plan. Reads librariesDir and forge; appends to downloads,
// classpath, natives and, for modern Forge, the installer's generated list.
status planLibrary(const planningHost& host, const jobContext& context, gamePlan& plan,
                   const gameLibrary& library);

}  // namespace kestro
