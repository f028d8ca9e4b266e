// How the install benchmark measures: child processes started and waited for with their wall
// time, processor time and peak resident memory; a live process's processor time from /proc;
// medians and ranges of the rounds' figures; and the sync between steps that keeps one step's
// dirty pages out of the next one's figures.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace kestro::bench {

using clock_type = std::chrono::steady_clock;

double secondsSince(clock_type::time_point start);

// The wall clock as Unix time in seconds, the clock nginx's log is written in.
double unixNow();

// User plus system time of a live process, in seconds; 0 once it is gone.
double cpuSecondsOf(pid_t pid);

std::vector<pid_t> childrenOf(pid_t pid);

// The system's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
std::string loadAverage();

struct processRun {
  int exitStatus = -1;  // the exit code, or -1 when the process did not exit normally
  double seconds = 0;
  long peakResidentKiB = 0;
  double cpuSeconds = 0;     // user + system, with the children it waited for
  long contextSwitches = 0;  // voluntary + involuntary
};

// Waits for a spawned child, sampling its peak memory from /proc while it runs: the rusage of
// a spawned child is no use for that, because Linux carries the parent's own peak into a
// child's ru_maxrss across exec.
processRun awaitProcess(pid_t pid, clock_type::time_point started);

// Starts a program; 0 when it cannot. quietOutput sends its standard output to /dev/null,
// outputPipe (when given) takes it instead, and unusedEnd is closed in the child.
pid_t spawnProcess(const std::vector<std::string>& arguments, bool quietOutput, int outputPipe = -1,
                   int unusedEnd = -1);

// Runs a program to its end.
processRun runProcess(const std::vector<std::string>& arguments, bool quietOutput = false);

// Median and extremes of the successful rounds' figures.
struct spread {
  double median = 0, low = 0, high = 0;
  std::size_t count = 0;
};

spread spreadOf(std::vector<double> values);

// Earlier runs leave hundreds of megabytes of dirty pages; writing them back while the next run
// is measured would charge that run for it. settle() writes them back before a step;
// settledSeconds() is the time all of those took so far.
void settle();
double settledSeconds();

}  // namespace kestro::bench
