#include "base/windows_api.h"
// windns.h needs the types of windows.h.
#include <windns.h>

#include <algorithm>
#include <limits>

#include "net/domain_names.h"

namespace kestro {

namespace {

std::wstring idnWideText(std::string_view text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string dnsUtf8Text(const wchar_t* text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();
  return out;
}

}  // namespace

result<std::string> asciiHostName(std::string_view host) {
  if (std::ranges::all_of(host, [](unsigned char c) { return c < 0x80; })) return std::string(host);
  const std::wstring wide = idnWideText(host);
  wchar_t converted[256];
  int size =
      IdnToAscii(IDN_USE_STD3_ASCII_RULES, wide.c_str(), static_cast<int>(wide.size()), converted, 255);
  if (size <= 0) return fail("IdnToAscii: error " + std::to_string(GetLastError()));
  converted[size] = L'\0';
  return dnsUtf8Text(converted);
}

// DnsQuery_W takes no time limit of its own: it follows the system's resolver settings, which
// answer or give up within a few seconds. The caller bounds the wait.
std::optional<srvTarget> systemSrvLookup(const std::string& name, std::chrono::milliseconds) {
  PDNS_RECORDW records = nullptr;
  if (DnsQuery_W(idnWideText(name).c_str(), DNS_TYPE_SRV, DNS_QUERY_STANDARD, nullptr, &records, nullptr) !=
      0)
    return std::nullopt;
  std::optional<srvTarget> best;
  unsigned bestPriority = std::numeric_limits<unsigned>::max();
  for (PDNS_RECORDW record = records; record; record = record->pNext) {
    if (record->wType != DNS_TYPE_SRV || record->Flags.S.Section != DnsSectionAnswer) continue;
    const DNS_SRV_DATAW& srv = record->Data.SRV;
    if (srv.wPriority >= bestPriority || srv.wPort == 0 || !srv.pNameTarget) continue;
    bestPriority = srv.wPriority;
    best = srvTarget{dnsUtf8Text(srv.pNameTarget), srv.wPort};
  }
  DnsRecordListFree(records, DnsFreeRecordList);
  if (best && best->host.ends_with('.')) best->host.pop_back();
  if (best && best->host.empty()) best.reset();
  return best;
}

}  // namespace kestro
