// The players' skins, for the picture of each account: the skin the Minecraft profile names,
// fetched from the texture host, checked and kept in the data directory per player. The page
// draws the face and the hat layer from the kept PNG; without a valid one it shows a letter.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "account/account.h"
#include "base/error.h"
#include "base/job_context.h"
#include "base/json.h"
#include "content/data_paths.h"

namespace kestro {

// A skin is 64x64 (or the older 64x32) pixels; its PNG takes a few kilobytes.
inline constexpr std::uint64_t skinByteLimit = 64 << 10;
inline constexpr std::chrono::hours skinCheckInterval{24};

// Whether bytes are a skin: a PNG (its signature, then its header chunk) of 64x64 or 64x32
// pixels, within the size limit. The Korean reason when they are not.
status checkSkinPNG(std::string_view bytes);

// The https URL of the active skin a Minecraft profile answer names. The services write its
// address with http; only a texture path on the texture host is taken, and always fetched over
// https.
result<std::string> skinTextureURL(const jsonValue& profileAnswer);

// Notes the skins already kept, at start-up before anything is served (so it takes no lock):
// each counts as stored, and as checked, when its file was written.
void readSkinStamps(accountState& account, const dataPaths& paths);

// Removes a player's kept skin, whose account was signed out. The caller holds the account lock.
void forgetSkin(accountState& account, const dataPaths& paths, const std::string& playerID);

// Asks the Minecraft services for the player's profile with the account's token, fetches the
// skin it names and keeps it. A skin that fails a check is refused and an earlier one stays.
// Takes the account lock only to note the result, never during a request.
status refreshSkin(const accountHost& host, const jobContext& context, const gameAccount& player);

// Starts one background task that refreshes the skin of every signed-in account not checked
// for a day whose token is still valid. Tokens are never renewed for a picture: an account
// whose token has run out waits for its next game start or sign-in. Takes the account lock.
void refreshDueSkins(const accountHost& host);

// The kept skin of a signed-in player, for the page. The id is only ever compared with the
// accounts in the store; the file's path is built from the stored account. Takes the account lock.
result<std::string> keptSkin(accountState& account, const dataPaths& paths, std::string_view playerID);

}  // namespace kestro
