// The command line: four options, parsed with the usual single- or double-dash rules.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestro {

struct launchOptions {
  std::filesystem::path dataDir;
  std::filesystem::path minecraftDir;
  long port = 0;
  bool noBrowser = false;
};

struct optionsOutcome {
  bool proceed = false;  // false: end the process with exitCode after writing usageOutput
  int exitCode = 0;
  std::string errorOutput;  // text for standard error (error line and usage), may be empty
  launchOptions options;
};

// Parses the arguments after the program name. Defaults come in through `defaults`.
// -h, -help and --help give the usage and exit status 0; an unknown option or a bad value gives
// the error, the usage and exit status 2. Parsing stops at "--" or the first non-option.
optionsOutcome parseOptions(const std::vector<std::string>& arguments, const launchOptions& defaults,
                            const std::string& programName);

}  // namespace kestro
