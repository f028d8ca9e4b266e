/*
 * Converts host names to ASCII through libidn2 and finds a name's SRV target through the system
 * resolver library. The two functions share no state, and each lookup has a resolver state of its
 * own, so lookups on several threads do not disturb each other. A refused name is an error with
 * text, a failed lookup simply no target.
 */
#include <arpa/nameser.h>
#include <idn2.h>
#include <netinet/in.h>
#include <resolv.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <memory>

#include "net/domain_names.h"

namespace kestro {

result<std::string> asciiHostName(std::string_view host) {
  if (std::ranges::all_of(host, [](unsigned char c) { return c < 0x80; })) return std::string(host);
  char* converted = nullptr;
  const std::string text(host);
  // Nontransitional keeps ß as its own letter: faß.de becomes xn--fa-hia.de, not fass.de.
  int code = idn2_to_ascii_8z(text.c_str(), &converted,
                              IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT | IDN2_USE_STD3_ASCII_RULES);
  // Owned before the code is tested, so the library's buffer is freed on both returns.
  std::unique_ptr<char, decltype(&idn2_free)> owned(converted, idn2_free);
  if (code != IDN2_OK) return fail(idn2_strerror(code));
  return std::string(converted);
}

std::optional<srvTarget> systemSrvLookup(const std::string& name, std::chrono::milliseconds limit) {
  struct __res_state state {};
  if (res_ninit(&state) != 0) return std::nullopt;
  // One try per server, for at most the whole limit (the resolver counts in seconds).
  state.retrans = std::max(1, static_cast<int>(std::chrono::ceil<std::chrono::seconds>(limit).count()));
  state.retry = 1;
  std::array<unsigned char, 4096> answer{};
  int length = res_nquery(&state, name.c_str(), ns_c_in, ns_t_srv, answer.data(), answer.size());
  res_nclose(&state);
  if (length <= 0) return std::nullopt;
  ns_msg message;
  if (ns_initparse(answer.data(), length, &message) != 0) return std::nullopt;
  std::optional<srvTarget> best;
  int bestPriority = std::numeric_limits<int>::max();
  for (int index = 0; index < ns_msg_count(message, ns_s_an); ++index) {
    ns_rr record;
    if (ns_parserr(&message, ns_s_an, index, &record) != 0 || ns_rr_type(record) != ns_t_srv) continue;
    // Priority, weight and port take two bytes each and the target name at least one: 6 + 1 = 7.
    if (ns_rr_rdlen(record) < 7) continue;
    const unsigned char* data = ns_rr_rdata(record);
    int priority = static_cast<int>(ns_get16(data));  // both are 16-bit fields
    int port = static_cast<int>(ns_get16(data + 4));
    std::array<char, NS_MAXDNAME> target{};
    if (ns_name_uncompress(ns_msg_base(message), ns_msg_end(message), data + 6, target.data(),
                           target.size()) < 0)
      continue;
    // Only a strictly lower priority replaces the best, so of 10, 5 and 5 the first 5 is kept.
    if (priority >= bestPriority || port == 0 || target[0] == '\0') continue;
    bestPriority = priority;
    best = srvTarget{target.data(), static_cast<std::uint16_t>(port)};
  }
  // A target of "." alone becomes empty, which serverEndpoint treats as no answer.
  if (best && best->host.ends_with('.')) best->host.pop_back();
  return best;
}

}  // namespace kestro
