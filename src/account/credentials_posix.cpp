// Account protection without DPAPI: AES-256-GCM under a random 32-byte key that belongs to the
// user. The key lives in a 0600 file in the user's configuration folder, apart from the data
// directory, and is made on first use. A blob sealed under another key, or damaged on the way,
// fails its authentication tag and does not open, as another user's DPAPI blob would not.
#include <errno.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "account/credentials.h"
#include "base/digest.h"
#include "base/file_removal.h"
#include "base/file_streams.h"
#include "base/files.h"
#include "base/known_folders.h"
#include "base/local_calendar.h"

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

// What stands at the key's path: a key, nothing, a file that holds anything but a key, or
// something that is no file at all (a folder, a link that leads nowhere, a pipe, a device). The
// last two can never hold a key, so both are renewed when a sign-in starts.
enum class keyCondition { usable, missing, damaged, notAFile };
struct storedKey {
  keyCondition condition = keyCondition::missing;
  std::string key{};
};

// A link at the key's name that leads nowhere: its target is gone, or it ends in a loop of links.
// No key can be read through it, and none can be made under its name while it stands there.
bool isBrokenLink(const fs::path& file) {
  std::error_code code;
  if (fs::symlink_status(file, code).type() != fs::file_type::symlink || code) return false;
  auto target = fs::status(file, code);
  return target.type() == fs::file_type::not_found || code == std::errc::too_many_symbolic_link_levels;
}

result<storedKey> loadKey(const fs::path& file) {
  auto bytes = readFile(file, 4096);
  if (!bytes) {
    if (bytes.error().is(errorKind::notAFile) || isBrokenLink(file)) return storedKey{keyCondition::notAFile};
    if (bytes.error().is(errorKind::notFound)) return storedKey{keyCondition::missing};
    if (bytes.error().is(errorKind::tooLarge)) return storedKey{keyCondition::damaged};
    return fail(bytes.error());  // unreadable is not damaged: the file may be fine
  }
  if (bytes->size() != keySize) return storedKey{keyCondition::damaged};
  return storedKey{keyCondition::usable, std::move(*bytes)};
}

bool needsRenewal(keyCondition condition) {
  return condition == keyCondition::damaged || condition == keyCondition::notAFile;
}

result<std::string> readKey(const fs::path& file) {
  auto stored = loadKey(file);
  if (!stored) return fail(stored.error());
  if (stored->condition == keyCondition::missing)
    return fail(fileError("open", file, std::make_error_code(std::errc::no_such_file_or_directory)));
  if (stored->condition == keyCondition::damaged)
    return fail("계정 보호 키 파일(" + utf8Path(file) +
                ")이 손상됐어요. 로그아웃한 뒤 다시 로그인하면 새 키를 만들어요.");
  if (stored->condition == keyCondition::notAFile)
    return fail("계정 보호 키 자리(" + utf8Path(file) +
                ")에 키 파일이 아닌 항목이 있어요. 로그아웃한 뒤 다시 로그인하면 새 키를 만들어요.");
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

// Gives the entry at file the name aside, never over anything: 0, or the errno of the failure.
// Linking and then unlinking keeps a damaged key's bytes under one name or the other at every
// moment; a link is linked itself, never what it points to. A folder cannot be linked, so it is
// renamed, by a rename that refuses to replace.
int renameWithoutReplacing(const fs::path& file, const fs::path& aside) {
  if (::linkat(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), 0) == 0) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return errno;
    return 0;
  }
  if (errno != EPERM) return errno;
  return ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

// Moves what stands at the key's name to "account.key.damaged-<local date>-<time>" beside it
// (with "-2", "-3", … when that name is taken). Nothing there any more means another launcher
// moved it first, which is as good.
result<std::optional<fs::path>> moveKeyAside(const fs::path& file) {
  char stamp[32];
  auto local = toLocalCalendar(std::time(nullptr)).fields;
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = utf8Path(file.filename()) + ".damaged-" + stamp;
  for (int attempt = 1; attempt <= 100; ++attempt) {
    std::string name = base;
    if (attempt > 1) name.append("-").append(std::to_string(attempt));
    const fs::path aside = file.parent_path() / name;
    const int failure = renameWithoutReplacing(file, aside);
    if (failure == EEXIST) continue;
    if (failure == ENOENT) return std::optional<fs::path>();
    if (failure != 0) return fail(fileError("move", file, std::error_code(failure, std::generic_category())));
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
  if (!needsRenewal(stored->condition)) return std::optional<std::string>();
  auto aside = moveKeyAside(*file);
  if (!aside) return fail(aside.error());
  if (auto made = createKey(*file); !made) return fail(made.error());
  if (!*aside) return std::optional<std::string>();  // another launcher renewed it and told its user
  const std::string kept = utf8Path(**aside);
  const std::string found =
      stored->condition == keyCondition::damaged
          ? "계정 보호 키가 손상되어 새 키를 만들었어요. 손상된 키는 " + kept + "에 보관했어요."
          : "계정 보호 키 자리에 키 파일이 아닌 항목(폴더나 끊어진 링크 등)이 있어서 새 키를 만들었어요. 그 "
            "항목은 " +
                kept + "에 옮겨 두었어요.";
  return std::optional<std::string>(
      found + " 이전에 저장된 로그인 정보는 열 수 없으니 이번 로그인으로 다시 연결해 주세요.");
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
