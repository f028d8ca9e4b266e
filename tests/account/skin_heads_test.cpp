/*
 * Checks the two gates a player's skin passes before the launcher uses it: which texture address
 * is accepted from a Minecraft profile answer, and which downloaded bytes count as a skin picture.
 * Both functions return either a result or a Korean refusal, so the tables pair an input with the
 * exact text expected, an empty refusal meaning that the input is taken. No network is involved;
 * pictures are generated and profile answers are built as JSON.
 */
#include "account/skin_heads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/png_image.h"

namespace kestro {
namespace {

TEST(SkinPicture, OnlyAPNGOfASkinsSizeWithinTheLimitIsTaken) {
  // The colour does not matter to these cases. Even uncompressed, 64x64 pixels of four bytes are
  // 16384 bytes, which leaves room for the padding up to the limit below.
  const auto plain = [](int, int) { return 0x808080ffu; };
  const std::string square = pngImage(64, 64, plain);
  std::string wrongHeader = square;
  // A PNG starts with 8 signature bytes and a 4-byte chunk length, so byte 12 is the first letter
  // of the chunk type IHDR.
  wrongHeader[12] = 'X';  // the first chunk is not the header
  struct pictureCase {
    std::string name;
    std::string bytes;
    std::string refusal;  // empty: taken
  };
  // The cut at 24 bytes falls right after width and height (8 signature, 4 length, 4 type, 4 and 4
  // for the size), so a readable size alone is not enough. The last two rows pad a good picture
  // with zeros to sit on the limit and one byte past it; bytes after the image are not refused as
  // such.
  const std::vector<pictureCase> cases{
      {"64x64", square, ""},
      {"64x32, the older layout", pngImage(64, 32, plain), ""},
      {"32x32", pngImage(32, 32, plain),
       "스킨 그림의 크기가 64x64나 64x32가 아니라서 받지 않았어요 (32x32)."},
      {"64x128", pngImage(64, 128, plain),
       "스킨 그림의 크기가 64x64나 64x32가 아니라서 받지 않았어요 (64x128)."},
      {"128x64", pngImage(128, 64, plain),
       "스킨 그림의 크기가 64x64나 64x32가 아니라서 받지 않았어요 (128x64)."},
      {"a web page", "<!doctype html><title>texture</title>",
       "스킨 그림이 PNG 파일이 아니라서 받지 않았어요."},
      {"the signature alone", square.substr(0, 8), "스킨 그림이 PNG 파일이 아니라서 받지 않았어요."},
      {"a header cut short", square.substr(0, 24), "스킨 그림이 PNG 파일이 아니라서 받지 않았어요."},
      {"another first chunk", wrongHeader, "스킨 그림이 PNG 파일이 아니라서 받지 않았어요."},
      {"exactly the limit", square + std::string(skinByteLimit - square.size(), '\0'), ""},
      {"one byte more", square + std::string(skinByteLimit - square.size() + 1, '\0'),
       "스킨 그림이 64 KiB보다 커서 받지 않았어요."},
  };
  for (const auto& c : cases) {
    auto checked = checkSkinPNG(c.bytes);
    // error() is read only where there is one: a streamed message is evaluated only when its check
    // fails, and the other branch tests the result first.
    if (c.refusal.empty())
      EXPECT_TRUE(checked) << c.name << ": " << checked.error().text;
    else
      EXPECT_EQ(checked ? std::string("taken") : checked.error().text, c.refusal) << c.name;
  }
}

TEST(SkinPicture, TheAddressIsTakenOnlyFromTheTextureHostAndAlwaysFetchedOverHTTPS) {
  const std::string hash = "1a4af718455d4aab528e7a61f86fa25e6a369d1768dcb13f7df319a713eb810b";
  // Takes the url as a JSON value and not as a string, so that a row can also pass a number.
  auto answerWith = [](const jsonValue& url, const std::string& state = "ACTIVE") {
    return jsonValue{{"id", "0123456789abcdef0123456789abcdef"},
                     {"name", "Steve"},
                     {"skins", jsonValue::array({{{"state", state}, {"url", url}, {"variant", "CLASSIC"}}})}};
  };
  const std::string elsewhere = "스킨 주소가 Minecraft 텍스처 서버가 아니라서 받지 않았어요.";
  const std::string none = "Minecraft 프로필에 사용 중인 스킨이 없어요.";
  struct addressCase {
    std::string name;
    jsonValue answer;
    std::string url;      // what is fetched
    std::string refusal;  // or why nothing is
  };
  const std::vector<addressCase> cases{
      {"http as the services write it", answerWith("http://textures.minecraft.net/texture/" + hash),
       "https://textures.minecraft.net/texture/" + hash, ""},
      {"https", answerWith("https://textures.minecraft.net/texture/" + hash),
       "https://textures.minecraft.net/texture/" + hash, ""},
      {"another host", answerWith("https://example.com/texture/" + hash), "", elsewhere},
      {"a longer host name", answerWith("https://textures.minecraft.net.example.com/texture/" + hash), "",
       elsewhere},
      {"user information", answerWith("https://textures.minecraft.net@example.com/texture/" + hash), "",
       elsewhere},
      {"a port", answerWith("https://textures.minecraft.net:8443/texture/" + hash), "", elsewhere},
      {"another path", answerWith("https://textures.minecraft.net/../account/" + hash), "", elsewhere},
      {"a query", answerWith("https://textures.minecraft.net/texture/" + hash + "?x=1"), "", elsewhere},
      {"another scheme", answerWith("ftp://textures.minecraft.net/texture/" + hash), "", elsewhere},
      {"an inactive skin", answerWith("https://textures.minecraft.net/texture/" + hash, "INACTIVE"), "",
       none},
      {"a url that is no text", answerWith(7), "", none},
      {"no skins", jsonValue{{"id", "x"}, {"skins", jsonValue::array()}}, "", none},
      {"no object", jsonValue::array(), "", none},
  };
  for (const auto& c : cases) {
    auto url = skinTextureURL(c.answer);
    // The argument of value_or is built even when there is a value, so the inner condition keeps
    // error() from being called on a success.
    if (c.refusal.empty())
      EXPECT_EQ(url.value_or("refused: " + (url ? "" : url.error().text)), c.url) << c.name;
    else
      EXPECT_EQ(url ? "taken: " + *url : url.error().text, c.refusal) << c.name;
  }
}

}  // namespace
}  // namespace kestro
