#include "play/log_redaction.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/utf8_path.h"
#include "test_folder.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

TEST(RedactLog, RealLinesLoseTheirSecretsAndUserNames) {
  struct {
    std::string_view line;
    std::string_view redacted;
  } cases[] = {
      // The game echoing its command line as a Java list (Forge's ModLauncher).
      {"[14Apr2025 11:43:03.532] [main/INFO] [cpw.mods.modlauncher.Launcher/MODLAUNCHER]: ModLauncher "
       "running: args "
       "[--username, NutellaGolem, --uuid, abcd9e565ac2490c8bc96c1cad18f506, --accessToken, "
       "eyJraWQiOiJhYmMiLCJhbGciOiJSUzI1NiJ9.eyJ4dWlkIjoiMjUzNTQ.sig_part-1, --userType, msa]",
       "[14Apr2025 11:43:03.532] [main/INFO] [cpw.mods.modlauncher.Launcher/MODLAUNCHER]: ModLauncher "
       "running: args "
       "[--username, NutellaGolem, --uuid, abcd9e565ac2490c8bc96c1cad18f506, --accessToken, <숨김>, "
       "--userType, msa]"},
      {"--accessToken 8f3a1c2b9d --userType msa", "--accessToken <숨김> --userType msa"},
      {"--accessToken=8f3a1c2b9d", "--accessToken=<숨김>"},
      {"--session token:8f3a1c2b9d:1b2c3d --version 1.5.2", "--session <숨김> --version 1.5.2"},
      {"[Client thread/INFO]: Setting user: Steve", "[Client thread/INFO]: Setting user: Steve"},
      {"(Session ID is token:8f3a1c2b9d4e:1b2c3d4e5f)", "(Session ID is <숨김>)"},
      {"Session ID is token:8f3a1c2b9d4e:1b2c3d4e5f", "Session ID is <숨김>"},
      // A bearer token outside the command line, wherever the game prints it.
      {"Authorization: Bearer "
       "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c",
       "Authorization: Bearer <숨김>"},
      {"[main/INFO]: Loading mods from "
       "C:\\Users\\김민수\\AppData\\Roaming\\KestroLauncher\\instances\\client\\mods",
       "[main/INFO]: Loading mods from "
       "C:\\Users\\<사용자>\\AppData\\Roaming\\KestroLauncher\\instances\\client\\mods"},
      {"Source=union:/C:/Users/Jane Doe/AppData/Roaming/.minecraft/libraries/mixin.jar%23100!/",
       "Source=union:/C:/Users/<사용자>/AppData/Roaming/.minecraft/libraries/mixin.jar%23100!/"},
      {"\"gameDir\": \"c:\\\\users\\\\jane\\\\AppData\\\\Roaming\"",
       "\"gameDir\": \"c:\\\\users\\\\<사용자>\\\\AppData\\\\Roaming\""},
      {"<log4j:Message><![CDATA[Reloading from C:&#92;Users&#92;O&apos;Brien&#92;x]]>",
       "<log4j:Message><![CDATA[Reloading from C:&#92;Users&#92;<사용자>&#92;x]]>"},
      {"Mod file "
       "/home/julian/.local/share/PrismLauncher/libraries/net/minecraftforge/fmlcore/1.20.1-47.3.0/"
       "fmlcore.jar",
       "Mod file "
       "/home/<사용자>/.local/share/PrismLauncher/libraries/net/minecraftforge/fmlcore/1.20.1-47.3.0/"
       "fmlcore.jar"},
      {"--gameDir, /home/julian/.local/share/PrismLauncher/instances/Duplicate Mods Test/minecraft, "
       "--assetsDir",
       "--gameDir, /home/<사용자>/.local/share/PrismLauncher/instances/Duplicate Mods Test/minecraft, "
       "--assetsDir"},
      // Nothing secret: left exactly as it was.
      {"[12:50:58] [Render thread/INFO]: Backend library: LWJGL version 3.3.3+5",
       "[12:50:58] [Render thread/INFO]: Backend library: LWJGL version 3.3.3+5"},
      {"Environment: Environment[sessionHost=https://sessionserver.mojang.com, "
       "servicesHost=https://api.minecraftservices.com]",
       "Environment: Environment[sessionHost=https://sessionserver.mojang.com, "
       "servicesHost=https://api.minecraftservices.com]"},
  };
  for (const auto& c : cases) EXPECT_EQ(redactLog(c.line), c.redacted) << c.line;
}

TEST(RedactLog, AWholeForgeLogKeepsNoUserNameOrToken) {
  const std::string text = fixtureLog("forge-1.20.1-duplicate-mods.log");
  ASSERT_FALSE(text.empty());
  ASSERT_NE(text.find("/home/julian/"), std::string::npos);
  std::string redacted = redactLog(text);
  EXPECT_EQ(redacted.find("julian"), std::string::npos);
  // The launcher that wrote it had masked the token already; it is hidden our way now.
  EXPECT_EQ(redacted.find("❄"), std::string::npos);
  EXPECT_NE(redacted.find("--accessToken, <숨김>, --userType, msa"), std::string::npos);
  EXPECT_NE(redacted.find("/home/<사용자>/.local/share/PrismLauncher/assets"), std::string::npos);
  // Only what was secret changed: the line count stays.
  EXPECT_EQ(std::count(redacted.begin(), redacted.end(), '\n'), std::count(text.begin(), text.end(), '\n'));
}

}  // namespace
}  // namespace kestro
