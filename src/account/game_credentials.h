// Minecraft credentials for a game start: the signed-in account with an access token that
// stays valid for more than two more minutes.
#pragma once

#include "account/account.h"
#include "base/error.h"
#include "base/job_context.h"
#include "app/launcher.h"

namespace kestro {

inline constexpr std::string_view signInFirstText = "Microsoft 계정을 먼저 연결해 주세요.";

result<gameAccount> gameCredentials(launcher& owner, const jobContext& context);

}  // namespace kestro
