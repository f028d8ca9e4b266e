// The Korean particle that follows a name in a message. Which form a particle takes depends on
// how the name ends when read aloud (a final consonant or not), and names here are mostly Latin:
// mod names, versions, world names. Every message that puts a name before a particle asks this
// unit, so "Sodium과", "Fabric API와" and "Minecraft 1.20.1과" read as a Korean player reads them.
#pragma once

#include <string>
#include <string_view>

namespace kestro {

enum class particle {
  with,     // 와/과
  object,   // 를/을
  subject,  // 가/이
  topic,    // 는/은
  toward,   // 로/으로
};

// How a name's last sound is read: a vowel, the final ㄹ (which 로 treats like a vowel), another
// final consonant, or not known (another script, or nothing readable).
enum class finalSound { vowel, rieul, consonant, unknown };

// Hangul by its final consonant; digits as the number they end is read ("1.20" ends in 십,
// "1.21" in 일); Latin words by their spelling as Koreans say them ("Top" 톱, "Mod" 모드,
// "Sodium" 소듐), short capitals letter by letter ("API" 에이피아이). Trailing punctuation and
// spaces are skipped.
finalSound lastSound(std::string_view name);

// The name with the particle it takes; when the sound is unknown, both forms as Korean writes
// them then ("을(를)", "(으)로").
std::string withParticle(std::string_view name, particle which);

}  // namespace kestro
