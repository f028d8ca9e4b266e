// Account protection without DPAPI: AES-256-GCM under a random 32-byte key that belongs to the
// user. The key lives in a 0600 file in the user's configuration folder, apart from the data
// directory, and is made on first use. A blob sealed under another key, or damaged on the way,
// fails its authentication tag and does not open, as another user's DPAPI blob would not.
#include <errno.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "account/credentials.h"
#include "base/digest.h"
#include "base/files.h"
#include "base/platform.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t keySize = 32;
constexpr std::size_t nonceSize = 12;
constexpr std::size_t tagSize = 16;
// The first byte of every sealed blob names its format, so a later format can be told apart.
constexpr char formatVersion = 1;
// Binds each blob to its purpose: a blob sealed for anything else under the same key fails.
constexpr std::string_view associatedData = "kestro-launcher account";

struct cipherContext {
  EVP_CIPHER_CTX* handle = EVP_CIPHER_CTX_new();
  ~cipherContext() { EVP_CIPHER_CTX_free(handle); }
  cipherContext() = default;
  cipherContext(const cipherContext&) = delete;
  cipherContext& operator=(const cipherContext&) = delete;
};

const unsigned char* bytesOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}
unsigned char* bytesOf(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

error cipherError(std::string_view what) { return makeError("account protection: " + std::string(what)); }

result<fs::path> keyPath() {
  auto configDir = userConfigDir();
  if (!configDir) return fail(configDir.error());
  return *configDir / "kestro-launcher" / "account.key";
}

// What stands at the key's path: a key, nothing, or a file that holds anything but a key.
enum class keyCondition { usable, missing, damaged };
struct storedKey {
  keyCondition condition = keyCondition::missing;
  std::string key{};
};

result<storedKey> loadKey(const fs::path& file) {
  auto bytes = readFile(file, 4096);
  if (!bytes) {
    if (bytes.error().is(errorKind::notFound)) return storedKey{keyCondition::missing};
    if (bytes.error().is(errorKind::tooLarge)) return storedKey{keyCondition::damaged};
    return fail(bytes.error());  // unreadable is not damaged: the file may be fine
  }
  if (bytes->size() != keySize) return storedKey{keyCondition::damaged};
  return storedKey{keyCondition::usable, std::move(*bytes)};
}

result<std::string> readKey(const fs::path& file) {
  auto stored = loadKey(file);
  if (!stored) return fail(stored.error());
  if (stored->condition == keyCondition::missing)
    return fail(fileError("open", file, std::make_error_code(std::errc::no_such_file_or_directory)));
  if (stored->condition == keyCondition::damaged)
    return fail("계정 보호 키 파일(" + utf8Path(file) +
                ")이 손상됐어요. 로그아웃한 뒤 다시 로그인하면 새 키를 만들어요.");
  return std::move(stored->key);
}

// Publishes a fresh key under the file name only if no key is there yet: written to a private
// temporary file first and linked into place, so a second launcher that makes its key at the
// same moment cannot replace ours, and a reader never sees half a key.
result<std::string> createKey(const fs::path& file) {
  auto random = randomBytes(keySize);
  if (!random) return fail(random.error());
  auto temporary = createTemporaryFile(file.parent_path(), atomicWritePrefix);
  if (!temporary) return fail(temporary.error());
  status written = writeAll(temporary->handle, *random, temporary->path);
  if (written) written = syncFile(temporary->handle);
  if (std::fclose(temporary->handle) != 0 && written)
    written = fail(fileError("close", temporary->path, std::error_code(errno, std::generic_category())));
  int linkError = 0;
  if (written && ::link(temporary->path.c_str(), file.c_str()) != 0) linkError = errno;
  (void)removeFile(temporary->path);
  if (!written) return fail(written.error());
  if (linkError == EEXIST) return readKey(file);
  if (linkError != 0)
    return fail(fileError("link", file, std::error_code(linkError, std::generic_category())));
  return std::move(*random);
}

result<std::string> userKey(bool createWhenMissing) {
  auto path = keyPath();
  if (!path) return fail(path.error());
  const fs::path& file = *path;
  auto key = readKey(file);
  if (key || !key.error().is(errorKind::notFound) || !createWhenMissing) return key;
  if (auto made = createPrivateDirectories(file.parent_path()); !made) return fail(made.error());
  return createKey(file);
}

result<std::string> seal(const std::string& key, std::string_view plain) {
  auto nonce = randomBytes(nonceSize);
  if (!nonce) return fail(nonce.error());
  std::string sealed(1 + nonceSize + plain.size() + tagSize, '\0');
  sealed[0] = formatVersion;
  std::memcpy(sealed.data() + 1, nonce->data(), nonceSize);
  unsigned char* out = bytesOf(sealed) + 1 + nonceSize;

  cipherContext context;
  int length = 0;
  int tail = 0;
  if (!context.handle ||
      EVP_EncryptInit_ex(context.handle, EVP_aes_256_gcm(), nullptr, bytesOf(key), bytesOf(*nonce)) != 1 ||
      EVP_EncryptUpdate(context.handle, nullptr, &length, bytesOf(associatedData),
                        static_cast<int>(associatedData.size())) != 1 ||
      EVP_EncryptUpdate(context.handle, out, &length, bytesOf(plain), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(context.handle, out + length, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.handle, EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagSize),
                          out + plain.size()) != 1)
    return fail(cipherError("encryption failed"));
  return sealed;
}

result<std::string> open(const std::string& key, std::string_view sealed) {
  if (sealed.size() < 1 + nonceSize + tagSize || sealed[0] != formatVersion)
    return fail(cipherError("the data is not in a known format"));
  std::string_view nonce = sealed.substr(1, nonceSize);
  std::string_view cipherText = sealed.substr(1 + nonceSize, sealed.size() - 1 - nonceSize - tagSize);
  std::string tag(sealed.substr(sealed.size() - tagSize));
  std::string plain(cipherText.size(), '\0');

  cipherContext context;
  int length = 0;
  int tail = 0;
  if (!context.handle ||
      EVP_DecryptInit_ex(context.handle, EVP_aes_256_gcm(), nullptr, bytesOf(key), bytesOf(nonce)) != 1 ||
      EVP_DecryptUpdate(context.handle, nullptr, &length, bytesOf(associatedData),
                        static_cast<int>(associatedData.size())) != 1 ||
      EVP_DecryptUpdate(context.handle, bytesOf(plain), &length, bytesOf(cipherText),
                        static_cast<int>(cipherText.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.handle, EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagSize), tag.data()) != 1)
    return fail(cipherError("decryption failed"));
  // The tag check: another key or any changed byte ends here.
  if (EVP_DecryptFinal_ex(context.handle, bytesOf(plain) + length, &tail) != 1)
    return fail(cipherError("the data was not protected with this user's key"));
  return plain;
}

// Moves the key file to "account.key.damaged-<local date>-<time>" beside it (with "-2", "-3", …
// when that name is taken), never over anything. Linking and then unlinking keeps the damaged
// bytes under one name or the other at every moment. Nothing there any more means another
// launcher moved it first, which is as good.
result<std::optional<fs::path>> moveKeyAside(const fs::path& file) {
  char stamp[32];
  auto local = toLocalCalendar(std::time(nullptr)).fields;
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = utf8Path(file.filename()) + ".damaged-" + stamp;
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const fs::path aside = file.parent_path() / (base + (attempt == 1 ? "" : "-" + std::to_string(attempt)));
    if (::link(file.c_str(), aside.c_str()) != 0) {
      if (errno == EEXIST) continue;
      if (errno == ENOENT) return std::optional<fs::path>();
      return fail(fileError("link", aside, std::error_code(errno, std::generic_category())));
    }
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
      return fail(fileError("remove", file, std::error_code(errno, std::generic_category())));
    return std::optional<fs::path>(aside);
  }
  return fail(fileError("link", file.parent_path() / base, std::make_error_code(std::errc::file_exists)));
}

}  // namespace

result<std::optional<std::string>> renewDamagedAccountKey() {
  auto file = keyPath();
  if (!file) return fail(file.error());
  auto stored = loadKey(*file);
  if (!stored) return fail(stored.error());
  if (stored->condition != keyCondition::damaged) return std::optional<std::string>();
  auto aside = moveKeyAside(*file);
  if (!aside) return fail(aside.error());
  if (auto made = createKey(*file); !made) return fail(made.error());
  if (!*aside) return std::optional<std::string>();  // another launcher renewed it and told its user
  return std::optional<std::string>(
      "계정 보호 키가 손상되어 새 키를 만들었어요. 손상된 키는 " + utf8Path(**aside) +
      "에 보관했어요. 이전에 저장된 로그인 정보는 열 수 없으니 이번 로그인으로 다시 연결해 주세요.");
}

result<std::string> transformAccount(accountProtection operation, std::string_view bytes) {
  if (bytes.empty()) return fail(std::string(emptyAccountDataText));
  if (bytes.size() > INT_MAX / 2) return fail(cipherError("the data is too large"));
  // Unprotecting never makes a key: without one there is nothing it could open.
  auto key = userKey(operation == accountProtection::protect);
  if (!key) return fail(key.error());
  return operation == accountProtection::protect ? seal(*key, bytes) : open(*key, bytes);
}

}  // namespace kestro
