// Minecraft credentials for a game start: the signed-in account with an access token that
// stays valid for more than two more minutes.
#pragma once

#include "account/account.h"
#include "base/error.h"
#include "base/job_context.h"

namespace kestro {

inline constexpr std::string_view signInFirstText = "Microsoft 계정을 먼저 연결해 주세요.";

// Renews through the identity services when the token runs out sooner, with no lock held
// meanwhile, and saves the renewal only over the account it started from. Takes the account
// lock twice, briefly.
result<gameAccount> gameCredentials(const accountHost& host, const jobContext& context);

}  // namespace kestro
