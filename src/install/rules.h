// Platform conditions of libraries and launch arguments in version metadata, and the old
// single-line argument form.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "install/host_platform.h"

namespace kestro {

struct ruleOS {
  std::string Name;
  std::string Arch;
  std::string Version;  // a regular expression over the OS version text

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("name", &ruleOS::Name), jsonField("arch", &ruleOS::Arch),
                      jsonField("version", &ruleOS::Version)};
  }
};

struct rule {
  std::string Action;
  ruleOS OS;
  std::map<std::string, bool> Features;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("action", &rule::Action), jsonField("os", &rule::OS),
                      jsonField("features", &rule::Features)};
  }
};

// Whether a list of rules lets its library or argument through on this platform: an empty list
// allows; otherwise the last rule that applies decides, and none applying disallows.
// osVersion is "major.minor.build" (empty when unknown).
bool rulesAllow(const std::vector<rule>& rules, const hostPlatform& platform, std::string_view osVersion);

// The tokens of an old single-line argument string, each as a JSON string.
result<std::vector<jsonValue>> legacyGameArguments(std::string_view line);

}  // namespace kestro
