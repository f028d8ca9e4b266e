#include "base/java_module.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace kestro {

namespace {

// Big-endian reads that stop at the end of the bytes instead of reading past it.
class classFileReader {
 public:
  explicit classFileReader(std::string_view bytes) : bytes_(bytes) {}

  std::optional<std::uint32_t> number(std::size_t width) {
    if (bytes_.size() - position_ < width) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
      value = (value << 8) | static_cast<unsigned char>(bytes_[position_ + i]);
    position_ += width;
    return value;
  }
  std::optional<std::uint16_t> u2() {
    auto value = number(2);
    if (!value) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
  }
  std::optional<std::string_view> take(std::size_t length) {
    if (bytes_.size() - position_ < length) return std::nullopt;
    auto out = bytes_.substr(position_, length);
    position_ += length;
    return out;
  }
  bool skip(std::size_t length) { return take(length).has_value(); }
  bool atEnd() const { return position_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

// The constant pool tags this reader looks at.
constexpr std::uint8_t utf8Constant = 1, longConstant = 5, doubleConstant = 6, moduleConstant = 19,
                       packageConstant = 20;

struct poolEntry {
  std::uint8_t tag = 0;
  std::string_view text;   // of a Utf8 entry
  std::uint16_t name = 0;  // the Utf8 index of a Module or Package entry
};

// The bytes an entry takes after its tag, by tag; 0 for a tag the class file format does not know.
std::size_t constantSize(std::uint8_t tag) {
  switch (tag) {
    case 7:
    case 8:
    case 16:
    case moduleConstant:
    case packageConstant: return 2;
    case 15: return 3;
    case 3:
    case 4:
    case 9:
    case 10:
    case 11:
    case 12:
    case 17:
    case 18: return 4;
    case longConstant:
    case doubleConstant: return 8;
    default: return 0;
  }
}

std::unexpected<error> badModuleInfo(std::string_view what) {
  return fail("module-info.class: " + std::string(what));
}

// Fields and methods: a module declaration has none, but their attributes must be stepped over
// all the same to reach the class's own.
bool skipMembers(classFileReader& in) {
  auto count = in.u2();
  if (!count) return false;
  for (std::uint16_t i = 0; i < *count; ++i) {
    if (!in.skip(6)) return false;
    auto attributes = in.u2();
    if (!attributes) return false;
    for (std::uint16_t a = 0; a < *attributes; ++a) {
      auto length = in.skip(2) ? in.number(4) : std::nullopt;
      if (!length || !in.skip(*length)) return false;
    }
  }
  return true;
}

}  // namespace

result<javaModuleDescriptor> readModuleDescriptor(std::string_view classFile) {
  classFileReader in(classFile);
  if (in.number(4) != 0xCAFEBABEu) return badModuleInfo("not a class file");
  if (!in.skip(4)) return badModuleInfo("the file ends early");
  auto count = in.u2();
  if (!count) return badModuleInfo("the file ends early");
  std::vector<poolEntry> pool(*count);
  for (std::uint16_t i = 1; i < *count; ++i) {
    auto tag = in.number(1);
    if (!tag) return badModuleInfo("the file ends early");
    pool[i].tag = static_cast<std::uint8_t>(*tag);
    if (*tag == utf8Constant) {
      auto length = in.u2();
      auto text = length ? in.take(*length) : std::nullopt;
      if (!text) return badModuleInfo("the file ends early");
      pool[i].text = *text;
      continue;
    }
    std::size_t size = constantSize(pool[i].tag);
    if (size == 0) return badModuleInfo("unknown constant tag " + std::to_string(*tag));
    if (*tag == moduleConstant || *tag == packageConstant) {
      auto name = in.u2();
      if (!name) return badModuleInfo("the file ends early");
      pool[i].name = *name;
    } else if (!in.skip(size)) {
      return badModuleInfo("the file ends early");
    }
    // Eight-byte constants take two entries of the pool.
    if (*tag == longConstant || *tag == doubleConstant) ++i;
  }
  // The text of a Module or Package entry.
  auto nameOf = [&pool](std::uint16_t index, std::uint8_t tag) -> std::optional<std::string_view> {
    if (index == 0 || index >= pool.size() || pool[index].tag != tag) return std::nullopt;
    std::uint16_t name = pool[index].name;
    if (name == 0 || name >= pool.size() || pool[name].tag != utf8Constant) return std::nullopt;
    return pool[name].text;
  };

  constexpr std::uint16_t moduleFlag = 0x8000;
  auto access = in.u2();
  if (!access) return badModuleInfo("the file ends early");
  if (!(*access & moduleFlag)) return badModuleInfo("not a module declaration");
  auto interfaces = in.skip(4) ? in.u2() : std::nullopt;
  if (!interfaces || !in.skip(std::size_t{2} * *interfaces) || !skipMembers(in) || !skipMembers(in))
    return badModuleInfo("the file ends early");

  auto attributes = in.u2();
  if (!attributes) return badModuleInfo("the file ends early");
  std::optional<std::string_view> moduleAttribute;
  for (std::uint16_t a = 0; a < *attributes; ++a) {
    auto nameIndex = in.u2();
    auto length = nameIndex ? in.number(4) : std::nullopt;
    auto body = length ? in.take(*length) : std::nullopt;
    if (!body) return badModuleInfo("the file ends early");
    if (*nameIndex < pool.size() && pool[*nameIndex].tag == utf8Constant && pool[*nameIndex].text == "Module")
      moduleAttribute = *body;
  }
  // Java refuses a class file with bytes after its end, and so does this reader.
  if (!in.atEnd()) return badModuleInfo("bytes after the end of the class");
  if (!moduleAttribute) return badModuleInfo("no Module attribute");
  classFileReader declaration(*moduleAttribute);
  javaModuleDescriptor out;
  auto name = declaration.u2();
  auto moduleText = name ? nameOf(*name, moduleConstant) : std::nullopt;
  if (!moduleText) return badModuleInfo("the module has no name");
  out.name = *moduleText;
  auto requirements = declaration.skip(4) ? declaration.u2() : std::nullopt;
  auto exports =
      requirements && declaration.skip(std::size_t{6} * *requirements) ? declaration.u2() : std::nullopt;
  if (!exports) return badModuleInfo("the module declaration ends early");
  for (std::uint16_t e = 0; e < *exports; ++e) {
    auto package = declaration.u2();
    auto targets = package && declaration.skip(2) ? declaration.u2() : std::nullopt;
    if (!targets || !declaration.skip(std::size_t{2} * *targets))
      return badModuleInfo("the module declaration ends early");
    auto packageText = nameOf(*package, packageConstant);
    if (!packageText) return badModuleInfo("an export names no package");
    // An export to named modules only does not reach the class path.
    if (*targets != 0) continue;
    std::string dotted(*packageText);
    std::ranges::replace(dotted, '/', '.');
    out.exported.push_back(std::move(dotted));
  }
  return out;
}

}  // namespace kestro
