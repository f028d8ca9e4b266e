#include "actions.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "api_server.h"
#include "platform.h"

namespace kestro {

namespace {

constexpr std::string_view badRequestText = "요청 형식이 올바르지 않습니다.";
constexpr std::string_view officialDownloadPage = "https://www.minecraft.net/download";

// What one handler instance remembers between actions.
struct actionContext {
  launcher& owner;
  std::shared_ptr<stopSignal> stop;
  std::once_flag quitOnce;
};

result<jsonValue> quit(actionContext& context) {
  // Only the first quit starts the timer; a repeated one gets the same answer. The delay lets
  // the reply reach the page before the server closes.
  std::call_once(context.quitOnce, [stop = context.stop] {
    std::thread([stop] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      stop->close();
    }).detach();
  });
  return message("Ulvo 클라이언트를 종료했어요.");
}

result<jsonValue> downloadOfficial() {
  if (auto opened = openURL(std::string(officialDownloadPage)); !opened) return fail(opened.error());
  return message("공식 다운로드 페이지를 열었어요.");
}

result<jsonValue> dispatch(actionContext& context, const serverRequest& request) {
  auto body = request.body(actionBodyLimit);
  if (!body) return fail(std::string(badRequestText));
  auto decoded = decodeAction(*body);
  if (!decoded) return fail(decoded.error());
  const action& act = *decoded;

  if (act.Action == "quit") return quit(context);
  if (act.Action == "download-official") return downloadOfficial();
  // Every other action is about a profile, looked up before its name is examined; this build
  // has no profile store yet, so no id names a profile.
  return fail("프로필을 찾지 못했습니다.");
}

}  // namespace

result<action> decodeAction(std::string_view body) {
  // Bytes past the limit are never looked at; a value cut off by it does not decode.
  if (body.size() > actionBodyLimit) body = body.substr(0, actionBodyLimit);
  auto value = parseFirstJSON(body);
  action decoded;
  if (!value || !fromJSON(*value, decoded, decodeOptions{.refuseUnknownKeys = true}))
    return fail(std::string(badRequestText));
  return decoded;
}

jsonValue message(std::string_view text) { return jsonValue{{"message", std::string(text)}}; }

void registerActionRoute(apiHandler& handler, launcher& owner, std::shared_ptr<stopSignal> stop) {
  auto context = std::make_shared<actionContext>(owner, std::move(stop));
  handler.addJSONRoute("POST", "/api/action",
                       [context](const serverRequest& request) { return dispatch(*context, request); });
}

}  // namespace kestro
