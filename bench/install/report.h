// What the install benchmark prints of its measurements: each round's line as it ends, then the
// table of medians over the rounds, the goals as the rounds' own ratios with their ranges, and
// the notes beside them.
#pragma once

#include <cstdint>
#include <vector>

#include "install/generated_version.h"
#include "install/rounds.h"

namespace kestro::bench {

double megabytes(std::int64_t bytes);

// The line of round index (from 0) with the load at its end; for the first round also where its
// cold install's planning went.
void printRound(int index, const round& one);

// What the report says beside the rounds' figures.
struct reportNotes {
  long overflowsBefore = -1, overflowsAfter = -1;  // listenOverflows() around the rounds
  const char* perfFolder = nullptr;                // KESTRO_BENCH_PERF, when set
};

// The table of medians over the rounds of the version full, then the goals and the notes.
void printReport(const std::vector<round>& rounds, const versionSet& full, const reportNotes& notes);

}  // namespace kestro::bench
