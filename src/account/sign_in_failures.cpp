/*
 * Turns the reason string on a failed sign-in into a cause, a remedy and a link for the player.
 * xboxReason and signInError put the reason on an error, and explainSignInFailure reads it back: a
 * reason with the Xbox prefix is looked up by number, the rest by their whole text. Both tables
 * are compile-time constants, so a lookup shares no changing state and needs no lock. The error's
 * own text travels along as the detail, and a reason found in neither table still gets a general
 * answer.
 */
#include "account/sign_in_failures.h"

#include <array>
#include <charconv>

namespace kestro {

namespace {

// Written by xboxReason and recognised by explainSignInFailure, so both must use this one
// constant. The reason "xbox-user" has a hyphen where this has a colon, so it goes to
// reasonEntries instead.
constexpr std::string_view xboxPrefix = "xbox:";

constexpr std::string_view xboxAccountPage = "https://account.xbox.com/";
constexpr std::string_view familyPage = "https://account.microsoft.com/family/";
constexpr std::string_view xboxStatusPage = "https://support.xbox.com/xbox-live-status";

// A row found by its number. The views point at string literals, which last for the whole run;
// text built at run time would need an owner elsewhere.
struct xboxRefusal {
  std::int64_t xerr;
  std::string_view cause;
  std::string_view remedy;
  std::string_view link;
};

// Xbox's own numbers for an account it will not let through (0x8015DC03 and on), as the
// Xbox services name them. The two verification numbers are what Korean accounts meet: the
// law asks Xbox for the player's identity verification before online play.
constexpr std::array xboxRefusals{
    xboxRefusal{2148916227, "이 계정은 Xbox 커뮤니티 규정 위반으로 Xbox 서비스 이용이 제한됐어요.",
                "Xbox 제재 기록 페이지에서 제한 내용과 기간을 확인해 주세요.",
                "https://enforcement.xbox.com/"},
    xboxRefusal{2148916228, "이 계정이나 이 기기의 Xbox 서비스 이용이 제한됐어요.",
                "Xbox 제재 기록 페이지에서 제한 내용을 확인해 주세요.", "https://enforcement.xbox.com/"},
    xboxRefusal{2148916229, "보호자 설정이 이 계정의 온라인 플레이를 막고 있어요.",
                "보호자가 Microsoft 가족 설정에서 이 계정의 온라인 플레이를 허용한 뒤 다시 로그인해 주세요.",
                familyPage},
    xboxRefusal{2148916232, "Microsoft 계정의 결제 정보를 새로 확인해야 Xbox 서비스를 쓸 수 있어요.",
                "Microsoft 계정 페이지에서 결제 정보를 확인한 뒤 다시 로그인해 주세요.",
                "https://account.microsoft.com/"},
    xboxRefusal{
        2148916233, "이 Microsoft 계정에는 아직 Xbox 프로필이 없어요.",
        "Xbox 웹사이트에서 프로필을 만들거나 minecraft.net에 이 계정으로 한 번 로그인한 뒤 다시 시도해 "
        "주세요.",
        "https://www.xbox.com/live"},
    xboxRefusal{2148916234, "이 계정은 아직 Xbox 이용 약관에 동의하지 않았어요.",
                "Xbox 계정 페이지에 이 계정으로 로그인해 약관에 동의한 뒤 다시 시도해 주세요.",
                xboxAccountPage},
    xboxRefusal{
        2148916235, "이 계정의 국가/지역에서는 Xbox Live를 쓸 수 없어요.",
        "Microsoft 계정 프로필의 국가/지역을 확인해 주세요. VPN을 쓰고 있다면 끈 뒤 다시 시도해 주세요.",
        "https://account.microsoft.com/profile/"},
    xboxRefusal{
        2148916236, "이 계정은 Xbox 본인인증(성인 인증)을 마쳐야 로그인할 수 있어요.",
        "한국 계정은 법에 따라 본인인증이 필요해요. Xbox 계정 페이지에 로그인해 안내에 따라 본인인증을 "
        "마친 뒤 다시 로그인해 주세요.",
        xboxAccountPage},
    xboxRefusal{
        2148916237, "이 계정은 Xbox 본인인증(나이 확인)을 마치지 않아 지금은 로그인할 수 없어요.",
        "한국 계정은 법에 따라 본인인증이 필요해요. Xbox 계정 페이지에 로그인해 안내에 따라 본인인증을 "
        "마친 뒤 다시 로그인해 주세요.",
        xboxAccountPage},
    xboxRefusal{2148916238, "만 18세 미만 계정은 Microsoft 가족 그룹에 들어 있어야 로그인할 수 있어요.",
                "보호자가 Microsoft 가족 그룹에 이 계정을 추가한 뒤 다시 로그인해 주세요.", familyPage},
    xboxRefusal{2148916239, "Xbox가 이 계정의 정보를 새로 확인해 달라고 해요.",
                "Xbox 계정 페이지에 로그인해 안내를 마친 뒤 다시 시도해 주세요.", xboxAccountPage},
    xboxRefusal{2148916240, "Xbox가 이 계정의 정보를 새로 확인해 달라고 해요.",
                "Xbox 계정 페이지에 로그인해 안내를 마친 뒤 다시 시도해 주세요.", xboxAccountPage},
    xboxRefusal{2148916243, "이 계정의 Xbox 게이머태그를 바꿔야 로그인할 수 있어요.",
                "Xbox 계정 페이지에서 새 게이머태그를 정한 뒤 다시 시도해 주세요.", xboxAccountPage},
};

// A row found by comparing the whole reason. deviceCode comes last with a default, so rows that do
// not offer the code sign-in leave it out.
struct reasonEntry {
  std::string_view reason;
  std::string_view cause;
  std::string_view remedy;
  std::string_view link;
  bool deviceCode = false;
};

// The reasons here are distinct, so the order of rows does not change a lookup. A reason added to
// signInReason without a row here gets the general sentence at the end of explainSignInFailure.
constexpr std::array reasonEntries{
    reasonEntry{signInReason::throttled, "Microsoft 로그인 서비스에 요청이 몰려 잠시 로그인이 막혔어요.",
                "런처가 기다렸다가 몇 번 다시 시도했어요. 몇 분 뒤에 다시 로그인해 주세요.", xboxStatusPage},
    reasonEntry{
        signInReason::unreachable, "Microsoft·Xbox 로그인 서비스에 연결할 수 없어요.",
        "인터넷 연결과 방화벽·VPN 설정을 확인한 뒤 다시 시도해 주세요. Xbox 서비스 상태 페이지에서 장애가 "
        "있는지도 볼 수 있어요.",
        xboxStatusPage},
    reasonEntry{
        signInReason::clock, "컴퓨터의 시계가 실제 시간과 많이 달라서 Xbox가 로그인을 거절했어요.",
        "Windows 설정의 '시간 및 언어'에서 '자동으로 시간 설정'을 켜고 시간대를 맞춘 뒤 다시 로그인해 "
        "주세요.",
        ""},
    reasonEntry{
        signInReason::refreshRefused, "저장된 Microsoft 로그인이 만료됐거나 취소됐어요.",
        "로그아웃한 뒤 다시 로그인해 주세요. Microsoft 계정의 앱 권한에서 이 런처를 지웠다면 로그인할 때 "
        "다시 허용해 주세요.",
        "https://account.live.com/consent/Manage"},
    reasonEntry{
        signInReason::application, "Minecraft 서비스가 이 런처의 Microsoft 앱 ID를 허용하지 않았어요.",
        "플레이어는 공식 배포처에서 받은 런처인지 확인하고 런처를 만든 사람에게 알려 주세요. 런처를 만든 "
        "사람은 Mojang에 이 앱 ID의 사용 승인을 신청하고, 승인된 앱 ID를 '개발자 로그인 설정'에 넣어 "
        "주세요.",
        "https://aka.ms/AppRegInfo"},
    reasonEntry{
        signInReason::noProfile, "이 Microsoft 계정에서 Minecraft: Java Edition 프로필을 찾지 못했어요.",
        "방금 샀다면 minecraft.net에 로그인해 프로필 이름을 정한 뒤 다시 시도해 주세요. 게임을 산 계정이 "
        "다른 Microsoft 계정은 아닌지도 확인해 주세요.",
        "https://www.minecraft.net/msaprofile"},
    reasonEntry{
        signInReason::xboxUser, "이 Microsoft 계정으로 Xbox Live에 로그인하지 못했어요.",
        "Xbox 웹사이트에 이 계정으로 한 번 로그인해 Xbox 프로필이 있는지 확인한 뒤 다시 시도해 주세요.",
        "https://www.xbox.com/live"},
    reasonEntry{signInReason::callback, "브라우저의 로그인 결과가 런처로 돌아오지 못했어요.",
                "VPN이나 보안 프로그램이 이 컴퓨터 안의 연결을 막았을 수 있어요. '코드로 로그인'을 누르면 "
                "브라우저나 휴대폰에서 코드를 입력해 로그인할 수 있어요.",
                "", true},
    reasonEntry{
        signInReason::tokenRefused, "Microsoft가 로그인 코드를 토큰으로 바꿔 주지 않았어요.",
        "다시 로그인해 주세요. 계속되면 런처를 만든 사람이 Microsoft 앱 등록의 리디렉션 주소를 확인해야 "
        "해요.",
        ""},
    reasonEntry{signInReason::declined, "Microsoft 로그인 페이지에서 로그인이 취소됐거나 거절됐어요.",
                "다시 로그인하고 권한을 묻는 화면에서 허용을 눌러 주세요.", ""},
    reasonEntry{signInReason::deviceExpired, "로그인 코드를 입력하기 전에 코드의 유효 시간이 지났어요.",
                "'코드로 로그인'을 다시 눌러 새 코드를 받아 주세요.", "", true},
};

// Copies the table's views into strings, so the result depends on neither the tables nor the
// failure after the call. Xbox rows and the general sentence use the default for deviceCode.
signInExplanation explanation(std::string_view cause, std::string_view remedy, std::string_view link,
                              const error& failure, bool deviceCode = false) {
  // Filled by position, in the order the struct declares its fields. Swapping two strings would
  // still compile and show the player the wrong text.
  return signInExplanation{std::string(cause), std::string(remedy), std::string(link), failure.text,
                           deviceCode};
}

}  // namespace

// Writes the number in decimal, the base from_chars reads back: 2148916233 becomes
// "xbox:2148916233".
std::string xboxReason(std::int64_t xerr) { return std::string(xboxPrefix) + std::to_string(xerr); }

// Keeps the kind apart from the reason, so a request that timed out can still be told from other
// failures while the player reads about an unreachable service. The reason is copied, so the
// caller's view may end with the call.
error signInError(std::string text, std::string_view reason, errorKind kind) {
  return error{kind, std::move(text), std::string(reason)};
}

signInExplanation explainSignInFailure(const error& failure) {
  const std::string_view reason = failure.reason;
  // Tested before the other table because the number varies, so no fixed text could match these
  // reasons as a whole.
  if (reason.starts_with(xboxPrefix)) {
    const std::string_view digits = reason.substr(xboxPrefix.size());
    std::int64_t xerr = 0;
    // from_chars does not throw. Without leading digits, or with a number too large for 64 bits,
    // xerr stays 0; no row has that number, so the sentence below names error 0.
    std::from_chars(digits.data(), digits.data() + digits.size(), xerr);
    for (const auto& refusal : xboxRefusals)
      if (refusal.xerr == xerr) return explanation(refusal.cause, refusal.remedy, refusal.link, failure);
    // The account page is the fallback link for a number without a row. The joined text is a
    // temporary that lives until the return expression ends, after explanation has copied it.
    return explanation("Xbox가 이 계정의 로그인을 거절했어요 (Xbox 오류 " + std::to_string(xerr) + ").",
                       "Xbox 계정 페이지에 이 계정으로 로그인해 안내가 있는지 확인한 뒤 다시 시도해 주세요.",
                       xboxAccountPage, failure);
  }
  // Needs an exact match, so an error with an empty reason passes through to the general sentence.
  for (const auto& entry : reasonEntries)
    if (entry.reason == reason)
      return explanation(entry.cause, entry.remedy, entry.link, failure, entry.deviceCode);
  return explanation("Microsoft 로그인을 마치지 못했어요.",
                     "잠시 뒤 다시 시도해 주세요. 계속되면 아래 내용을 함께 알려 주세요.", "", failure);
}

}  // namespace kestro
