// The Linux kernel's tables of TCP sockets (/proc/net/tcp and /proc/net/tcp6), read for the one
// thing the loopback servers ask of them: which user owns the other end of a connection. Plain
// text work, so it is the same on every system and tested on each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestro {

// One end of an IPv4 TCP connection: the address's four bytes in network order, and the port.
struct tcpEndpoint {
  std::array<std::uint8_t, 4> address{};
  std::uint16_t port = 0;
  bool operator==(const tcpEndpoint&) const = default;
};

// A socket of an established connection as its row names it: its own end, the other end.
struct tcpConnection {
  tcpEndpoint local;
  tcpEndpoint remote;
  bool operator==(const tcpConnection&) const = default;
};

// One row of either table, when it is an established IPv4 connection (a tcp6 row names one in
// the IPv4-mapped form, ::ffff:a.b.c.d): the connection and its owner's uid. Nothing for a row
// of any other state or address, the heading, or a line that is not a row at all. Addresses are
// read as the kernel writes them: each 32-bit word as it lies in memory, in hexadecimal.
struct tcpTableRow {
  tcpConnection connection;
  std::uint32_t uid = 0;
};
std::optional<tcpTableRow> parseTcpTableRow(std::string_view line);

// Looks through the tables, given a piece at a time as they are read, for the rows of a few
// connections. A line longer than any row is skipped whole, so what is kept stays small however
// the tables read.
class tcpTableSearch {
 public:
  explicit tcpTableSearch(std::vector<tcpConnection> wanted);

  // Takes the next piece of a table's text; true once every wanted row has been read.
  bool feed(std::string_view piece);
  // The end of one table: a last row without its line feed counts too. Another table may follow.
  bool finish();
  // A table that could not be read to its end: the line it was cut off in does not count.
  void abandon();

  // The owner of each wanted connection, in the order given; nothing for one not yet seen.
  const std::vector<std::optional<std::uint32_t>>& owners() const { return owners_; }

  // Longer than the longest row either table has (a tcp6 row is under 200 characters).
  static constexpr std::size_t maxRowLength = 512;

 private:
  bool endLine();
  bool allFound() const;

  std::vector<tcpConnection> wanted_;
  std::vector<std::optional<std::uint32_t>> owners_;
  std::string line_;
  bool overlong_ = false;
};

// The owners of the wanted connections in one whole table's text.
std::vector<std::optional<std::uint32_t>> tcpTableOwners(std::string_view table,
                                                         std::vector<tcpConnection> wanted);

}  // namespace kestro
