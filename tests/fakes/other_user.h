// Another user of the same machine, for tests of what the loopback servers let in: a child
// process that gives up root for the "nobody" user and group (65534) and then talks to a port.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace kestro {

// Why this run cannot act as another user, or empty when it can: switching needs root, and on
// Windows another user's process needs that user's password.
std::string otherUserUnavailable();

// What the other user's process saw of one exchange on 127.0.0.1:port.
struct otherUserExchange {
  bool connected = false;
  // The server ended the connection (a close or a reset) before the child's patience ran out.
  bool endedByServer = false;
  std::string received;
};

// Connects as the other user, sends request and reads until the server ends the connection or
// 10 seconds pass. An error when the child could not be started or could not switch user.
result<otherUserExchange> exchangeAsOtherUser(int port, std::string_view request);

}  // namespace kestro
