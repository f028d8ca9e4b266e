#include "install/report.h"

#include <cstdio>
#include <string>
#include <thread>
#include <utility>

namespace kestro::bench {

namespace {

std::string fmt(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

double kibToMB(long kib) { return static_cast<double>(kib) * 1024.0 / 1e6; }

// The spread of pick over the rounds keep accepts.
template <class Pick, class Keep>
spread gather(const std::vector<round>& rounds, Pick pick, Keep keep) {
  std::vector<double> values;
  for (const auto& one : rounds)
    if (keep(one)) values.push_back(pick(one));
  return spreadOf(std::move(values));
}

// The first round keep accepts; nullptr when there is none.
template <class Keep>
const round* firstRound(const std::vector<round>& rounds, Keep keep) {
  for (const auto& one : rounds)
    if (keep(one)) return &one;
  return nullptr;
}

struct tableRow {
  std::string name;
  spread wall, cpu, peak, plan, server;
  std::string requests;
};

// The table's last column: what the server logged for one run.
std::string requestsCell(const requestTally& requests) {
  return std::to_string(requests.gameFiles) + " / " + std::to_string(requests.total) + " / " +
         std::to_string(requests.connections) + " (" + std::to_string(requests.resumedConnections) +
         " resumed)";
}

// The row of the cold or the warm install.
tableRow installRow(const std::vector<round>& rounds, std::string name, launcherRun round::*which) {
  auto ok = [which](const round& o) { return (o.*which).ok; };
  tableRow row{std::move(name),
               gather(
                   rounds, [which](const round& o) { return (o.*which).seconds; }, ok),
               gather(
                   rounds, [which](const round& o) { return (o.*which).cpuSeconds; }, ok),
               gather(
                   rounds, [which](const round& o) { return kibToMB((o.*which).peakKiB); }, ok),
               gather(
                   rounds, [which](const round& o) { return (o.*which).planSeconds; },
                   [which](const round& o) { return (o.*which).ok && (o.*which).planSeconds >= 0; }),
               gather(
                   rounds, [which](const round& o) { return (o.*which).serverCPUSeconds; }, ok),
               ""};
  if (const round* s = firstRound(rounds, ok)) row.requests = requestsCell((s->*which).requests);
  return row;
}

tableRow curlRow(const std::vector<round>& rounds) {
  auto ok = [](const round& o) { return o.curl.ok; };
  tableRow row{"curl --parallel --parallel-max 16",
               gather(
                   rounds, [](const round& o) { return o.curl.process.seconds; }, ok),
               gather(
                   rounds, [](const round& o) { return o.curl.process.cpuSeconds; }, ok),
               gather(
                   rounds, [](const round& o) { return kibToMB(o.curl.process.peakResidentKiB); }, ok),
               {},
               gather(
                   rounds, [](const round& o) { return o.curl.serverCPUSeconds; }, ok),
               ""};
  if (const round* s = firstRound(rounds, ok)) row.requests = requestsCell(s->curl.requests);
  return row;
}

// The row of one of the sha1sum floors, which asks nothing of the server.
tableRow sha1sumRow(const std::vector<round>& rounds, std::string name, processRun round::*which) {
  auto ok = [which](const round& o) { return (o.*which).exitStatus == 0; };
  return tableRow{std::move(name),
                  gather(
                      rounds, [which](const round& o) { return (o.*which).seconds; }, ok),
                  gather(
                      rounds, [which](const round& o) { return (o.*which).cpuSeconds; }, ok),
                  gather(
                      rounds, [which](const round& o) { return kibToMB((o.*which).peakResidentKiB); }, ok),
                  {},
                  {},
                  ""};
}

std::vector<tableRow> tableOf(const std::vector<round>& rounds) {
  return {installRow(rounds, "launcher, cold install (API)", &round::cold),
          installRow(rounds, "launcher, warm install (API)", &round::warm), curlRow(rounds),
          sha1sumRow(rounds, "sha1sum, one process", &round::sha1sum),
          sha1sumRow(rounds, "sha1sum on all cores (one per core)", &round::sha1sumAll)};
}

std::string cell(const spread& s, const char* format) {
  return s.count ? fmt(format, s.median) : std::string("-");
}

void printTable(const std::vector<round>& rounds, const versionSet& full,
                const std::vector<tableRow>& table) {
  std::printf("\n  medians of %zu rounds; %zu game files, %.1f MB\n\n", rounds.size(), full.gameFiles.size(),
              megabytes(full.gameBytes));
  std::printf(
      "| run | wall s | CPU s | peak RSS MB | planning s | nginx CPU s | game files / requests / connections "
      "|\n");
  std::printf("|---|---:|---:|---:|---:|---:|---|\n");
  for (const auto& r : table)
    std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", r.name.c_str(), cell(r.wall, "%.3f").c_str(),
                cell(r.cpu, "%.2f").c_str(), cell(r.peak, "%.1f").c_str(), cell(r.plan, "%.3f").c_str(),
                cell(r.server, "%.2f").c_str(), r.requests.empty() ? "-" : r.requests.c_str());
}

// A ratio's median with the lowest and highest of the rounds.
std::string ranged(const spread& s) {
  if (!s.count) return std::string("-");
  return fmt("%.2f", s.median) + fmt(" [%.2f", s.low) + fmt("-%.2f]", s.high);
}

// The goals, each as the rounds' own ratios, the cold install's peak memory from the table.
void printGoals(const std::vector<round>& rounds, const tableRow& cold) {
  auto bothCold = [](const round& o) { return o.cold.ok && o.curl.ok && o.sha1sum.exitStatus == 0; };
  auto bothWarm = [](const round& o) { return o.warm.ok && o.sha1sumAll.exitStatus == 0; };
  spread coldWall = gather(
      rounds, [](const round& o) { return o.cold.seconds / o.curl.process.seconds; }, bothCold);
  spread coldCPU = gather(
      rounds,
      [](const round& o) { return o.cold.cpuSeconds / (o.curl.process.cpuSeconds + o.sha1sum.cpuSeconds); },
      bothCold);
  spread coldCPUCurl = gather(
      rounds, [](const round& o) { return o.cold.cpuSeconds / o.curl.process.cpuSeconds; }, bothCold);
  spread warmWall = gather(
      rounds, [](const round& o) { return o.warm.seconds / o.sha1sumAll.seconds; }, bothWarm);
  spread warmOne = gather(
      rounds, [](const round& o) { return o.warm.seconds / o.sha1sum.seconds; },
      [](const round& o) { return o.warm.ok && o.sha1sum.exitStatus == 0; });

  // On two cores the launcher and curl share the same two, so the wall goal is looser there.
  const bool fewCores = std::thread::hardware_concurrency() < 8;
  std::printf("\n  goals (median [lowest-highest] of the rounds' own ratios)\n");
  std::printf("  cold wall / curl wall                        %-22s target <= %s\n", ranged(coldWall).c_str(),
              fewCores ? "0.80 (fewer than 8 cores)" : "0.40");
  std::printf("  cold CPU / curl CPU                          %-22s target <= 1.00\n",
              ranged(coldCPUCurl).c_str());
  std::printf("  cold CPU / (curl CPU + sha1sum CPU)          %-22s\n", ranged(coldCPU).c_str());
  std::printf("  warm wall / sha1sum on all cores             %-22s target <= 0.90\n",
              ranged(warmWall).c_str());
  std::printf("  warm wall / sha1sum, one process             %-22s\n", ranged(warmOne).c_str());
  std::printf("  cold peak RSS                                %-22s target <= 32 MB\n",
              cold.peak.count ? fmt("%.1f MB", cold.peak.median).c_str() : "-");
}

// The launcher's own start-up and whole-process figures, and the conditions of the runs.
void printNotes(const std::vector<round>& rounds, const reportNotes& notes) {
  auto coldOK = [](const round& o) { return o.cold.ok; };
  spread idle = gather(
      rounds, [](const round& o) { return kibToMB(o.cold.idleKiB); }, coldOK);
  spread start = gather(
      rounds, [](const round& o) { return o.cold.startSeconds * 1000; }, coldOK);
  spread whole = gather(
      rounds, [](const round& o) { return o.cold.process.cpuSeconds; }, coldOK);
  std::printf("  launcher idle RSS / time to serving          %s / %s\n",
              idle.count ? fmt("%.1f MB", idle.median).c_str() : "-",
              start.count ? fmt("%.0f ms", start.median).c_str() : "-");
  std::printf("  launcher CPU, whole process of a cold install %s\n",
              whole.count ? fmt("%.2f s", whole.median).c_str() : "-");
  if (notes.overflowsBefore >= 0 && notes.overflowsAfter >= 0)
    std::printf("  listen-queue overflows during the runs       %ld (whole system)\n",
                notes.overflowsAfter - notes.overflowsBefore);
  std::printf("  time spent in sync between steps             %.1f s (not part of any figure)\n",
              settledSeconds());
  std::printf("  load average at the end: %s\n", loadAverage().c_str());
  if (notes.perfFolder && *notes.perfFolder)
    std::printf("  profiles of round 1: %s/cold.data and warm.data (perf report -i ...)\n", notes.perfFolder);
}

}  // namespace

double megabytes(std::int64_t bytes) { return static_cast<double>(bytes) / 1e6; }

void printRound(int index, const round& one) {
  std::printf(
      "  round %d: cold %.3f s (%.2f s CPU), curl %.3f s (%.2f s CPU), warm %.3f s (%.2f s CPU), "
      "sha1sum %.3f s, on all cores %.3f s; load %s\n",
      index + 1, one.cold.seconds, one.cold.cpuSeconds, one.curl.process.seconds, one.curl.process.cpuSeconds,
      one.warm.seconds, one.warm.cpuSeconds, one.sha1sum.seconds, one.sha1sumAll.seconds,
      loadAverage().c_str());
  // Where the planning went: each document the job fetched before its first game file, from
  // the action's moment on.
  if (index == 0 && one.cold.ok) {
    std::printf("    planning of round 1's cold install, from the action (s):");
    for (const auto& doc : one.cold.requests.documents)
      std::printf(" [%.3f-%.3f %s]", doc.start - one.cold.postedAt, doc.end - one.cold.postedAt,
                  doc.url.substr(doc.url.rfind('/') + 1).c_str());
    std::printf(" first game file %.3f\n", one.cold.planSeconds);
  }
  std::fflush(stdout);
}

void printReport(const std::vector<round>& rounds, const versionSet& full, const reportNotes& notes) {
  const std::vector<tableRow> table = tableOf(rounds);
  printTable(rounds, full, table);
  printGoals(rounds, table[0]);
  printNotes(rounds, notes);
  std::fflush(stdout);
}

}  // namespace kestro::bench
