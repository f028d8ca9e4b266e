#include "other_user.h"

namespace kestro {

std::string otherUserUnavailable() {
  return "a process of another Windows user needs that user's password; the tests have none";
}

result<otherUserExchange> exchangeAsOtherUser(int, std::string_view) { return fail(otherUserUnavailable()); }

}  // namespace kestro
