// The kernel's socket tables as the loopback servers read them to find who is on the other end.
// The rows are copied from a real machine's /proc/net/tcp and /proc/net/tcp6: a listener on
// 127.0.0.1:56233, a client at 127.0.0.1:40490 connected to it, and the launcher's accepted end.
#include "net/socket_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <string>

namespace kestro {
namespace {

const tcpEndpoint client{{127, 0, 0, 1}, 40490};  // 9E2A
const tcpEndpoint server{{127, 0, 0, 1}, 56233};  // DBA9
const tcpConnection clientConnection{client, server};

std::optional<std::uint32_t> ownerIn(const std::string& table) {
  return tcpTableOwners(table, {clientConnection}).at(0);
}

const std::string tcpHeading =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode"
    "                                                     \n";
const std::string tcp6Heading =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue "
    "tr "
    "tm->when retrnsmt   uid  timeout inode\n";

// The kernel pads IPv4 rows with spaces to one width.
std::string tcpRow(const std::string& row) { return row + std::string(150 - 1 - row.size(), ' ') + "\n"; }

const std::string listener = tcpRow(
    "   1: 0100007F:DBA9 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 217510 1 "
    "00000000ed50ad9d 100 0 0 10 0");
const std::string clientEnd = tcpRow(
    " 245: 0100007F:9E2A 0100007F:DBA9 01 00000000:00000000 00:00000000 00000000  1000        0 217511 2 "
    "00000000466e0f4e 20 0 0 10 -1");
const std::string launcherEnd = tcpRow(
    "1915: 0100007F:DBA9 0100007F:9E2A 01 00000000:00000000 00:00000000 00000000     0        0 217512 1 "
    "000000005f42b953 20 0 0 10 -1");
// Another client of the same server, from another port.
const std::string otherClient = tcpRow(
    " 246: 0100007F:9E2E 0100007F:DBA9 01 00000000:00000000 00:00000000 00000000 65534        0 217514 2 "
    "000000007510d85e 20 0 0 10 -1");
// A dual-stack socket's IPv4 connection, in tcp6 as ::ffff:127.0.0.1.
const std::string mappedClientEnd =
    "   0: 0000000000000000FFFF00000100007F:9E2A 0000000000000000FFFF00000100007F:DBA9 01 00000000:00000000 "
    "00:00000000 00000000  1000        0 217513 2 0000000077bb8e8f 20 0 0 10 -1\n";

// The client's row with one column replaced.
std::string clientEndWith(const std::string& from, const std::string& to) {
  std::string row = clientEnd;
  row.replace(row.find(from), from.size(), to);
  return row;
}

struct tableCase {
  const char* name;
  std::string table;
  std::optional<std::uint32_t> owner;
};

TEST(SocketTable, FindsTheOwnerOfThePeersEndOnly) {
  if constexpr (std::endian::native != std::endian::little)
    GTEST_SKIP() << "the rows were written by a little-endian kernel";
  const tableCase cases[] = {
      {"IPv4", tcpHeading + listener + otherClient + clientEnd + launcherEnd, 1000},
      {"IPv4-mapped in tcp6", tcp6Heading + mappedClientEnd, 1000},
      {"the last row without its line feed", tcpHeading + clientEnd.substr(0, clientEnd.size() - 1), 1000},
      {"the largest uid", clientEndWith("  1000 ", " 4294967295 "), 4294967295u},
      // The launcher's own end and the listener share the server's port; neither is the peer.
      {"not found", tcpHeading + listener + otherClient + launcherEnd, std::nullopt},
      {"an empty table", "", std::nullopt},
      {"the heading alone", tcpHeading, std::nullopt},
      {"closed and waiting out its time", clientEndWith(" 01 ", " 06 "), std::nullopt},
      {"still connecting", clientEndWith(" 01 ", " 02 "), std::nullopt},
      {"another remote end", clientEndWith("0100007F:DBA9", "0200007F:DBA9"), std::nullopt},
      // ::127.0.0.1, and the mapped prefix in the other byte order: IPv6 addresses, not mapped ones.
      {"IPv6 addresses that end in 127.0.0.1",
       "   0: 0000000000000000000000000100007F:9E2A 0000000000000000FFFF00000100007F:DBA9 01 "
       "00000000:00000000 "
       "00:00000000 00000000  1000        0 217513 2 0000000077bb8e8f 20 0 0 10 -1\n"
       "   1: 00000000000000000000FFFF0100007F:9E2A 0000000000000000FFFF00000100007F:DBA9 01 "
       "00000000:00000000 "
       "00:00000000 00000000  1000        0 217513 2 0000000077bb8e8f 20 0 0 10 -1\n",
       std::nullopt},
      {"cut short after the state", clientEnd.substr(0, clientEnd.find(" 01 ") + 3) + "\n", std::nullopt},
      {"cut short before the inode", clientEnd.substr(0, clientEnd.find("        0 217511")) + "\n",
       std::nullopt},
      {"no row number", clientEndWith(" 245: ", "  245 "), std::nullopt},
      {"a row number that is no number", clientEndWith(" 245: ", " 2x5: "), std::nullopt},
      {"an address of seven digits", clientEndWith("0100007F:9E2A", "100007F:9E2A"), std::nullopt},
      {"an address that is not hexadecimal", clientEndWith("0100007F:9E2A", "0100007G:9E2A"), std::nullopt},
      {"a port of five digits", clientEndWith("0100007F:9E2A", "0100007F:09E2A"), std::nullopt},
      {"no port", clientEndWith("0100007F:9E2A", "0100007F9E2A"), std::nullopt},
      {"a signed address", clientEndWith("0100007F:9E2A", "-100007F:9E2A"), std::nullopt},
      {"a uid that is no number", clientEndWith("  1000 ", " 1000x "), std::nullopt},
      {"a negative uid", clientEndWith("  1000 ", " -1000 "), std::nullopt},
      {"a uid past 32 bits", clientEndWith("  1000 ", " 4294967296 "), std::nullopt},
      {"a state of three digits", clientEndWith(" 01 ", " 001 "), std::nullopt},
      // Nothing malformed stops the search: the row after it is still read.
      {"a good row after bad ones",
       clientEndWith("  1000 ", " 1000x ") + "\n\n   \ngarbage\n" + clientEnd.substr(0, 40) + "\n" +
           clientEnd,
       1000},
  };
  for (const auto& c : cases) EXPECT_EQ(ownerIn(c.table), c.owner) << c.name;
}

// The gate asks about every connection whose first bytes came together, in one reading of the
// tables.
TEST(SocketTable, OneReadingAnswersForSeveralConnectionsInTheirOrder) {
  if constexpr (std::endian::native != std::endian::little)
    GTEST_SKIP() << "the rows were written by a little-endian kernel";
  const tcpConnection other{{{127, 0, 0, 1}, 40494}, server};  // 9E2E
  const tcpConnection missing{{{127, 0, 0, 1}, 40000}, server};
  const std::string table = tcpHeading + listener + otherClient + clientEnd + launcherEnd;
  EXPECT_EQ(tcpTableOwners(table, {missing, clientConnection, other}),
            (std::vector<std::optional<std::uint32_t>>{std::nullopt, 1000u, 65534u}));

  // One search through both tables, as they are read one after the other.
  tcpTableSearch search({clientConnection, other});
  EXPECT_FALSE(search.feed(tcpHeading + otherClient.substr(0, 60)));
  EXPECT_FALSE(search.feed(otherClient.substr(60)));
  EXPECT_FALSE(search.finish());
  EXPECT_TRUE(search.feed(tcp6Heading + mappedClientEnd));
  EXPECT_EQ(search.owners(), (std::vector<std::optional<std::uint32_t>>{1000u, 65534u}));
}

TEST(SocketTable, ATableReadInPiecesGivesTheSameAnswer) {
  if constexpr (std::endian::native != std::endian::little)
    GTEST_SKIP() << "the rows were written by a little-endian kernel";
  const std::string table = tcpHeading + listener + otherClient + clientEnd + launcherEnd;
  for (std::size_t size : {1u, 2u, 3u, 7u, 149u, 150u, 151u, 4096u}) {
    tcpTableSearch search({clientConnection});
    bool done = false;
    for (std::size_t at = 0; at < table.size() && !done; at += size)
      done = search.feed(table.substr(at, size));
    if (!done) search.finish();
    EXPECT_EQ(search.owners().at(0), 1000u) << size;
  }
}

TEST(SocketTable, ALineLongerThanAnyRowIsSkippedWhole) {
  if constexpr (std::endian::native != std::endian::little)
    GTEST_SKIP() << "the rows were written by a little-endian kernel";
  // The over-long line starts as the peer's row would; the line after it is read from its start.
  std::string overlong =
      clientEnd.substr(0, clientEnd.size() - 1) + std::string(tcpTableSearch::maxRowLength, ' ') + "\n";
  std::string laterRow = clientEndWith("  1000 ", "  1001 ");
  for (std::size_t size : {1u, 100u, 100000u}) {
    tcpTableSearch search({clientConnection});
    std::string table = overlong + laterRow;
    for (std::size_t at = 0; at < table.size(); at += size) search.feed(table.substr(at, size));
    EXPECT_EQ(search.owners().at(0), 1001u) << size;
  }
  EXPECT_EQ(ownerIn(overlong.substr(0, overlong.size() - 1)), std::nullopt);
}

// A table whose reading failed part way leaves a row cut short; glued to the next table's heading
// it would read as a row with the uid cut to its first digits.
TEST(SocketTable, ATableCutShortLendsNothingToTheNext) {
  if constexpr (std::endian::native != std::endian::little)
    GTEST_SKIP() << "the rows were written by a little-endian kernel";
  tcpTableSearch search({clientConnection});
  EXPECT_FALSE(search.feed(tcpHeading + clientEnd.substr(0, clientEnd.find("  1000 ") + 4)));
  search.abandon();
  EXPECT_FALSE(search.feed(tcp6Heading));
  EXPECT_FALSE(search.finish());
  EXPECT_EQ(search.owners().at(0), std::nullopt);
}

}  // namespace
}  // namespace kestro
