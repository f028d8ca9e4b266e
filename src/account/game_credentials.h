// Minecraft credentials for a game start: a signed-in account with an access token that stays
// valid for more than two more minutes.
#pragma once

#include "account/account.h"
#include "base/error.h"
#include "base/job_context.h"

namespace kestro {

inline constexpr std::string_view signInFirstText = "Microsoft 계정을 먼저 연결해 주세요.";

inline constexpr std::string_view boundAccountGoneText =
    "이 프로필에 연결된 Microsoft 계정이 로그아웃돼 있어요. 그 계정으로 다시 로그인하거나 프로필의 계정을 "
    "바꿔 주세요.";

// The account of playerID (a profile's own account), or the current one when it is empty.
// Renews through the identity services when the token runs out sooner, with no lock held
// meanwhile, and saves the renewal only over the account it started from, where that account
// is kept. Takes the account lock twice, briefly.
result<gameAccount> gameCredentials(const accountHost& host, const jobContext& context,
                                    const std::string& playerID = "");

}  // namespace kestro
