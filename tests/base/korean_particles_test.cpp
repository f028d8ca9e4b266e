/*
 * Pins down how a Korean particle is chosen for a name in any script. lastSound sorts the end of
 * the name into vowel, consonant, rieul or unknown, and withParticle joins to the name the form
 * that fits that sound. The first test fixes the sound for names in Hangul, digits and Latin
 * letters, and the second fixes the joined text, including the double form used when the sound is
 * unknown.
 */
#include "base/korean_particles.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

struct soundCase {
  std::string_view name;
  finalSound sound;
};

TEST(KoreanParticles, TheLastSoundIsReadAsAKoreanSaysTheName) {
  // Spelling alone does not decide the sound: Apple, Timeline and FerriteCore all end in a written
  // e, yet give rieul, consonant and vowel. Nor does one letter always sound alike: the r of
  // Phosphor gives a vowel, but R standing alone is read as a letter name and gives rieul. In a
  // version the number after the last dot counts as a whole, so 1.20 ends as 이십. Closing brackets
  // are passed over, which is why 월드 (복사본) is judged by 본.
  const soundCase cases[] = {
      // Hangul by its final consonant.
      {"마인크래프트", finalSound::vowel},
      {"한글 월드", finalSound::vowel},
      {"나의 세계", finalSound::vowel},
      {"건축", finalSound::consonant},
      {"서울", finalSound::rieul},
      {"월드 (복사본)", finalSound::consonant},
      // Numbers as they are read aloud.
      {"1.20.1", finalSound::rieul},       // 일
      {"1.8.9", finalSound::vowel},        // 구
      {"1.12.2", finalSound::vowel},       // 이
      {"1.16.5", finalSound::vowel},       // 오
      {"1.19.4", finalSound::vowel},       // 사
      {"1.21.3", finalSound::consonant},   // 삼
      {"1.21.6", finalSound::consonant},   // 육
      {"1.21.7", finalSound::rieul},       // 칠
      {"1.21.8", finalSound::rieul},       // 팔
      {"1.20", finalSound::consonant},     // 이십
      {"1.21.10", finalSound::consonant},  // 십
      {"26.100", finalSound::consonant},   // 백
      {"1.0", finalSound::consonant},      // 영
      {"World 2", finalSound::vowel},
      // English words as Korean writes them.
      {"World Dep Top", finalSound::consonant},         // 톱
      {"Sodium", finalSound::consonant},                // 소듐
      {"Krypton", finalSound::consonant},               // 크립톤
      {"Entity Culling", finalSound::consonant},        // 컬링
      {"Fabric", finalSound::consonant},                // 패브릭
      {"Xaero's Minimap", finalSound::consonant},       // 미니맵
      {"Resource Pack", finalSound::consonant},         // 팩
      {"Dynamic Lights", finalSound::vowel},            // 라이츠
      {"Model", finalSound::rieul},                     // 모델
      {"Apple", finalSound::rieul},                     // 애플
      {"Timeline", finalSound::consonant},              // 라인
      {"FerriteCore", finalSound::vowel},               // 코어
      {"Mod Menu", finalSound::vowel},                  // 메뉴
      {"Iris", finalSound::vowel},                      // 아이리스
      {"Starlight", finalSound::vowel},                 // 라이트
      {"Phosphor", finalSound::vowel},                  // 포어
      {"Jade", finalSound::vowel},                      // 제이드
      {"Mod", finalSound::vowel},                       // 모드
      {"Sound Physics Remastered", finalSound::vowel},  // 리마스터드
      {"ModernFix", finalSound::vowel},                 // 픽스
      {"Minecraft", finalSound::vowel},                 // 크래프트
      {"Bobby", finalSound::vowel},
      // Short capitals spelled out.
      {"Fabric API", finalSound::vowel},  // 에이피아이
      {"JEI", finalSound::vowel},
      {"Optifine HD", finalSound::vowel},
      {"Just Enough Items (JEI)", finalSound::vowel},
      {"Create: Steam 'n' Rails", finalSound::vowel},  // 레일즈
      {"MCL", finalSound::rieul},                      // 엘
      {"RPM", finalSound::consonant},                  // 엠
      {"Mod R", finalSound::rieul},                    // 알
      // Nothing readable, or a script whose reading is not known here.
      {"", finalSound::unknown},
      {"  ...", finalSound::unknown},
      {"マイクラ", finalSound::unknown},
      {"Café", finalSound::unknown},
  };
  // The name is printed on failure because a mismatch between two sounds would not say which row
  // broke.
  for (const auto& c : cases) EXPECT_EQ(lastSound(c.name), c.sound) << c.name;
}

// expected is the complete text, name included, because the particle follows the name without a
// space.
struct particleCase {
  std::string_view name;
  particle which;
  std::string_view expected;
};

// Four particles put rieul with the consonants, so 서울 takes 을 just as 건축 does. The one for
// direction is the exception and needs the third class: 서울로 but 건축으로. Without a separate rieul one
// of these two would come out wrong.
TEST(KoreanParticles, EachParticleTakesTheFormOfTheNamesLastSound) {
  // For an unknown sound both forms are shown, and their order is fixed for each particle: 을(를),
  // 이(가) and 은(는) put the consonant form first, 와(과) the vowel form, and (으)로 brackets only the
  // syllable that may drop out.
  const particleCase cases[] = {
      {"World Dep Top", particle::with, "World Dep Top과"},
      {"Fabric API", particle::with, "Fabric API와"},
      {"Minecraft 1.20.1", particle::with, "Minecraft 1.20.1과"},
      {"Minecraft 1.8.9", particle::with, "Minecraft 1.8.9와"},
      {"Sodium", particle::subject, "Sodium이"},
      {"Mod Menu", particle::subject, "Mod Menu가"},
      {"Sodium", particle::topic, "Sodium은"},
      {"Fabric API", particle::topic, "Fabric API는"},
      {"한글 월드", particle::object, "한글 월드를"},
      {"건축", particle::object, "건축을"},
      {"서울", particle::object, "서울을"},
      // Only 로 treats a final ㄹ as a vowel.
      {"서울", particle::toward, "서울로"},
      {"1.21", particle::toward, "1.21로"},
      {"1.21", particle::with, "1.21과"},
      {"건축", particle::toward, "건축으로"},
      {"Iris", particle::toward, "Iris로"},
      {"マイクラ", particle::object, "マイクラ을(를)"},
      {"マイクラ", particle::with, "マイクラ와(과)"},
      {"マイクラ", particle::subject, "マイクラ이(가)"},
      {"マイクラ", particle::topic, "マイクラ은(는)"},
      {"マイクラ", particle::toward, "マイクラ(으)로"},
  };
  for (const auto& c : cases) EXPECT_EQ(withParticle(c.name, c.which), c.expected) << c.name;
}

}  // namespace
}  // namespace kestro
