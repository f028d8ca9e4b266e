#include "net/socket_table.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <utility>

namespace kestro {

namespace {

// The kernel's state number of an established connection.
constexpr std::uint32_t establishedState = 0x01;

// The columns a row has up to its inode: "sl:", local address, remote address, state,
// "tx_queue:rx_queue", "tr:tm->when", retransmits, uid, timeout, inode.
constexpr std::size_t columnsThroughInode = 10;
constexpr std::size_t localColumn = 1, remoteColumn = 2, stateColumn = 3, uidColumn = 7;

// The columns of a row, separated by runs of spaces; nothing when it has too few.
std::optional<std::array<std::string_view, columnsThroughInode>> columnsOf(std::string_view row) {
  std::array<std::string_view, columnsThroughInode> columns;
  std::size_t found = 0;
  while (found < columns.size()) {
    std::size_t start = row.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    row.remove_prefix(start);
    std::size_t end = std::min(row.find(' '), row.size());
    columns[found++] = row.substr(0, end);
    row.remove_prefix(end);
  }
  return columns;
}

// A number that fills the whole text, in the given base.
std::optional<std::uint32_t> wholeNumber(std::string_view text, int base) {
  std::uint32_t value = 0;
  if (text.empty()) return std::nullopt;
  auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (problem != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The address's bytes from the kernel's words: each word is printed as the number its four
// bytes make in this machine's memory, so laying the number back into memory gives the bytes.
std::optional<std::array<std::uint8_t, 16>> addressBytes(std::string_view hex) {
  if (hex.size() != 8 && hex.size() != 32) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t word = 0; word * 8 < hex.size(); ++word) {
    auto value = wholeNumber(hex.substr(word * 8, 8), 16);
    if (!value) return std::nullopt;
    auto laid = std::bit_cast<std::array<std::uint8_t, 4>>(*value);
    std::copy(laid.begin(), laid.end(), bytes.begin() + static_cast<std::ptrdiff_t>(word * 4));
  }
  return bytes;
}

// "ADDRESS:PORT" as an IPv4 end; a tcp6 address counts only in its IPv4-mapped form
// (::ffff:a.b.c.d), which is how a dual-stack socket's IPv4 connection is listed.
std::optional<tcpEndpoint> rowEndpoint(std::string_view column) {
  std::size_t colon = column.find(':');
  if (colon == std::string_view::npos || column.size() - colon - 1 != 4) return std::nullopt;
  std::string_view hex = column.substr(0, colon);
  auto bytes = addressBytes(hex);
  auto port = wholeNumber(column.substr(colon + 1), 16);
  if (!bytes || !port) return std::nullopt;
  tcpEndpoint endpoint;
  endpoint.port = static_cast<std::uint16_t>(*port);
  if (hex.size() == 8) {
    std::copy(bytes->begin(), bytes->begin() + 4, endpoint.address.begin());
    return endpoint;
  }
  constexpr std::array<std::uint8_t, 12> mappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (!std::equal(mappedPrefix.begin(), mappedPrefix.end(), bytes->begin())) return std::nullopt;
  std::copy(bytes->begin() + 12, bytes->end(), endpoint.address.begin());
  return endpoint;
}

}  // namespace

std::optional<tcpTableRow> parseTcpTableRow(std::string_view line) {
  auto columns = columnsOf(line);
  if (!columns) return std::nullopt;
  // The row number, "N:", tells a row from the heading.
  std::string_view number = (*columns)[0];
  if (number.size() < 2 || !number.ends_with(':') || !wholeNumber(number.substr(0, number.size() - 1), 10))
    return std::nullopt;
  std::string_view state = (*columns)[stateColumn];
  if (state.size() != 2 || wholeNumber(state, 16) != establishedState) return std::nullopt;
  auto local = rowEndpoint((*columns)[localColumn]);
  auto remote = rowEndpoint((*columns)[remoteColumn]);
  auto uid = wholeNumber((*columns)[uidColumn], 10);
  if (!local || !remote || !uid) return std::nullopt;
  return tcpTableRow{.connection = {.local = *local, .remote = *remote}, .uid = *uid};
}

tcpTableSearch::tcpTableSearch(std::vector<tcpConnection> wanted)
    : wanted_(std::move(wanted)), owners_(wanted_.size()) {}

bool tcpTableSearch::feed(std::string_view piece) {
  while (!piece.empty()) {
    std::size_t end = piece.find('\n');
    std::string_view part = piece.substr(0, end);
    if (!overlong_) {
      if (line_.size() + part.size() > maxRowLength) {
        overlong_ = true;
        line_.clear();
      } else {
        line_.append(part);
      }
    }
    if (end == std::string_view::npos) return allFound();
    piece.remove_prefix(end + 1);
    if (endLine()) return true;
  }
  return allFound();
}

bool tcpTableSearch::finish() { return endLine(); }

void tcpTableSearch::abandon() {
  line_.clear();
  overlong_ = false;
}

bool tcpTableSearch::endLine() {
  if (!overlong_) {
    if (auto row = parseTcpTableRow(line_)) {
      // The first row of a connection counts: a table read again is not taken twice.
      for (std::size_t i = 0; i < wanted_.size(); ++i)
        if (!owners_[i] && wanted_[i] == row->connection) owners_[i] = row->uid;
    }
  }
  line_.clear();
  overlong_ = false;
  return allFound();
}

bool tcpTableSearch::allFound() const {
  return std::ranges::all_of(owners_, [](const auto& owner) { return owner.has_value(); });
}

std::vector<std::optional<std::uint32_t>> tcpTableOwners(std::string_view table,
                                                         std::vector<tcpConnection> wanted) {
  tcpTableSearch search(std::move(wanted));
  if (!search.feed(table)) search.finish();
  return search.owners();
}

}  // namespace kestro
