#include "base/windows_api.h"
// windns.h needs the types of windows.h.
#include <windns.h>

#include <algorithm>
#include <limits>
#include <vector>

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

// What IDNA 2008 (libidn2, on Linux) asks of a label and Windows' IDNA 2003 conversion does
// not: every character a letter, a digit, a hyphen or a combining mark, and no label that
// begins with a mark. Windows would take a symbol such as ☃, and a mark at the start.
bool lettersOfAName(const std::wstring& wide) {
  if (wide.empty()) return false;
  std::vector<WORD> kinds(wide.size()), marks(wide.size());
  if (!GetStringTypeW(CT_CTYPE1, wide.c_str(), static_cast<int>(wide.size()), kinds.data()) ||
      !GetStringTypeW(CT_CTYPE3, wide.c_str(), static_cast<int>(wide.size()), marks.data()))
    return false;
  bool labelStart = true;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const wchar_t c = wide[i];
    if (c == L'.') {
      labelStart = true;
      continue;
    }
    const bool mark = (marks[i] & (C3_NONSPACING | C3_DIACRITIC)) != 0;
    if (mark && labelStart) return false;
    // Surrogates carry no type of their own; their pair's letter is judged by the conversion.
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    if (!mark && !surrogate && c != L'-' && !(kinds[i] & (C1_ALPHA | C1_DIGIT))) return false;
    labelStart = false;
  }
  return true;
}

}  // namespace

result<std::string> asciiHostName(std::string_view host) {
  if (std::ranges::all_of(host, [](unsigned char c) { return c < 0x80; })) return std::string(host);
  const std::wstring wide = idnWideText(host);
  if (!lettersOfAName(wide)) return fail("IdnToAscii: not a host name");
  wchar_t converted[256];
  // No IDN_USE_STD3_ASCII_RULES: wine refuses every dotted name with it (error 123); the letters
  // were checked above, and the ASCII form is checked as every address is.
  int size = IdnToAscii(0, wide.c_str(), static_cast<int>(wide.size()), converted, 255);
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
