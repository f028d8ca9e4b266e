#include "net/server_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestro {
namespace {

TEST(PreferredContentCoding, TakesTheBestRatedOfferedCodingAndNeverARefusedOne) {
  struct row {
    std::vector<std::string> fields;  // the request's Accept-Encoding fields
    std::vector<std::string> offered;
    std::string chosen;
  };
  const std::vector<std::string> both{"br", "gzip"};
  const std::vector<row> rows{
      // What browsers send: equal ratings go to the server's first choice.
      {{"gzip, deflate, br, zstd"}, both, "br"},
      {{"gzip, deflate"}, both, "gzip"},
      {{"GZIP"}, both, "gzip"},
      {{" br ; q=1 , gzip"}, both, "br"},
      // Ratings decide before the server's order; 0 refuses, in any spelling.
      {{"br;q=0.5, gzip;q=0.8"}, both, "gzip"},
      {{"br;q=0, gzip"}, both, "gzip"},
      {{"br;Q=0.000, gzip;q=0"}, both, ""},
      {{"br;q=0.001"}, both, "br"},
      // "*" rates what the request does not name.
      {{"*"}, both, "br"},
      {{"br;q=0, *;q=0.5"}, both, "gzip"},
      {{"*;q=0"}, both, ""},
      // Nothing accepted or offered: the bytes as they are.
      {{}, both, ""},
      {{""}, both, ""},
      {{"identity"}, both, ""},
      {{"deflate, zstd"}, both, ""},
      {{"gzip, br"}, {}, ""},
      {{"gzip, br"}, {"gzip"}, "gzip"},
      // Several fields make one list.
      {{"gzip;q=0.2", "br;q=0.1"}, both, "gzip"},
      // A weight that is not one refuses that coding rather than guessing.
      {{"br;q=2, gzip;q=0.5"}, both, "gzip"},
      {{"br;q=high, gzip;q=0.5"}, both, "gzip"},
      {{"br;q=1.5, gzip;q=0.5"}, both, "gzip"},
      {{"br;q=0.12345"}, both, ""},
      {{"br;level=3"}, both, ""},
  };
  for (const auto& [fields, offered, chosen] : rows) {
    serverRequest request;
    std::string described;
    for (const auto& field : fields) {
      request.headers.emplace_back("Accept-Encoding", field);
      described += "[" + field + "]";
    }
    request.headers.emplace_back("Host", "127.0.0.1");
    EXPECT_EQ(preferredContentCoding(request, offered), chosen) << described;
  }
}

}  // namespace
}  // namespace kestro
