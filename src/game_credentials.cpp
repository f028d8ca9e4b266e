#include "game_credentials.h"

#include <chrono>

namespace kestro {

result<gameAccount> gameCredentials(launcher& owner, const jobContext& context) {
  gameAccount copy;
  {
    std::lock_guard lock(owner.account.mu);
    copy = owner.account.current;
  }
  if (copy.Name.empty()) return fail(std::string(signInFirstText));
  if (copy.Expires - std::chrono::system_clock::now() > std::chrono::seconds(120)) return copy;
  if (copy.Refresh.empty()) return fail("Microsoft 계정을 다시 연결해 주세요.");
  if (auto cancelled = context.err()) return fail(*cancelled);
  // Renewing the token through the Microsoft and Xbox services comes with the sign-in; until
  // then an expiring account is an honest error rather than a token the game would refuse.
  return fail("이 기능은 아직 이 버전의 런처에서 사용할 수 없어요.");
}

}  // namespace kestro
