#include "base/korean_particles.h"

#include <algorithm>

#include "base/text.h"

namespace kestro {

namespace {

bool isASCIIDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isASCIILetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isHangulSyllable(char32_t c) { return c >= 0xAC00 && c <= 0xD7A3; }
bool isLatinVowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

// Spaces, punctuation and closing marks at the end are not read aloud before a particle.
bool isSilentMark(char32_t c) {
  return (c < 0x80 && !isASCIIDigit(c) && !isASCIILetter(c)) || isUnicodeSpace(c);
}

finalSound hangulSound(char32_t syllable) {
  auto final = (syllable - 0xAC00) % 28;
  return final == 0 ? finalSound::vowel : final == 8 ? finalSound::rieul : finalSound::consonant;
}

// A number as Koreans read it: its last non-zero digit (일, 이, 삼 …), or the unit its trailing
// zeros name (십, 백, 천, 만 and the larger ones all end in a consonant); zero alone is 영.
finalSound numberSound(std::string_view digits) {
  auto last = digits.find_last_not_of('0');
  if (last == std::string_view::npos || last + 1 != digits.size()) return finalSound::consonant;
  switch (digits.back()) {
    case '1':
    case '7':
    case '8': return finalSound::rieul;  // 일, 칠, 팔
    case '3':
    case '6': return finalSound::consonant;  // 삼, 육
    default: return finalSound::vowel;       // 이, 사, 오, 구
  }
}

// A capital read as its letter name: 엘 and 알 end in ㄹ, 엠 and 엔 in a consonant, the rest
// (에이, 비, 씨 … 제트) in a vowel.
finalSound letterNameSound(char letter) {
  switch (lowerASCII(letter)) {
    case 'l':
    case 'r': return finalSound::rieul;
    case 'm':
    case 'n': return finalSound::consonant;
    default: return finalSound::vowel;
  }
}

// An English word as Korean writes it: a final m, n, ng or l stays a final consonant (소듐, 엔진,
// 컬링, 모델), a silent e leaves the consonant before it (타임, 라인, 테이블), and a final p, t, k
// or c after one short vowel closes the syllable (톱, 챗, 매직, 팩, and 북 of "book"); every other ending
// takes a vowel sound (모드, 서버, 아이리스, 베스트, 메뉴).
finalSound wordSound(std::string word) {
  word = lowerASCII(word);
  auto size = word.size();
  char last = word.back();
  char before = size >= 2 ? word[size - 2] : '\0';
  if (last == 'e' && size >= 3 && !isLatinVowel(before)) {
    if (before == 'm' || before == 'n') return finalSound::consonant;
    if (before == 'l') return finalSound::rieul;
    return finalSound::vowel;
  }
  if (last == 'm' || last == 'n' || (last == 'g' && before == 'n')) return finalSound::consonant;
  if (last == 'l') return finalSound::rieul;
  if (last == 'k' && (before == 'c' || word.ends_with("ook"))) return finalSound::consonant;  // 팩, 북
  if (last == 'p' || last == 't' || last == 'k' || last == 'c') {
    bool oneVowel = isLatinVowel(before) && (size < 3 || !isLatinVowel(word[size - 3]));
    return oneVowel ? finalSound::consonant : finalSound::vowel;
  }
  return finalSound::vowel;
}

// Acronyms and lone letters are spelled out; a short all-capital word is taken for one.
bool readLetterByLetter(std::string_view word) {
  if (word.size() == 1) return true;
  bool capitals = std::ranges::all_of(word, [](char c) { return c >= 'A' && c <= 'Z'; });
  bool vowels = std::ranges::any_of(word, [](char c) { return isLatinVowel(lowerASCII(c)); });
  return capitals && (word.size() <= 3 || !vowels);
}

struct particleForms {
  std::string_view afterVowel, afterConsonant, unknown;
};

particleForms formsOf(particle which) {
  switch (which) {
    case particle::with: return {"와", "과", "와(과)"};
    case particle::object: return {"를", "을", "을(를)"};
    case particle::subject: return {"가", "이", "이(가)"};
    case particle::topic: return {"는", "은", "은(는)"};
    case particle::toward: return {"로", "으로", "(으)로"};
  }
  return {};
}

}  // namespace

finalSound lastSound(std::string_view name) {
  auto points = codePoints(name);
  auto end = points.size();
  while (end > 0 && isSilentMark(points[end - 1])) --end;
  if (end == 0) return finalSound::unknown;
  char32_t last = points[end - 1];
  if (isHangulSyllable(last)) return hangulSound(last);
  // The ASCII run (digits or letters) that ends the name.
  auto endingRun = [&](bool (*inRun)(char32_t)) {
    std::string run;
    for (auto at = end; at > 0 && inRun(points[at - 1]); --at)
      run.insert(run.begin(), static_cast<char>(points[at - 1]));
    return run;
  };
  if (isASCIIDigit(last)) return numberSound(endingRun(isASCIIDigit));
  if (isASCIILetter(last)) {
    auto word = endingRun(isASCIILetter);
    return readLetterByLetter(word) ? letterNameSound(word.back()) : wordSound(word);
  }
  return finalSound::unknown;
}

std::string withParticle(std::string_view name, particle which) {
  auto forms = formsOf(which);
  auto sound = lastSound(name);
  std::string_view chosen = sound == finalSound::unknown ? forms.unknown
                            : sound == finalSound::vowel ? forms.afterVowel
                            // ㄹ takes 로 like a vowel, and the consonant form of every other particle.
                            : sound == finalSound::rieul && which == particle::toward ? forms.afterVowel
                                                                                      : forms.afterConsonant;
  return std::string(name) + std::string(chosen);
}

}  // namespace kestro
