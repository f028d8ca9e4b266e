// Errors are values: every fallible operation returns result<T> or status.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/utf8_path.h"

namespace kestro {

// What a caller may test about an error; the text is what the user sees.
enum class errorKind {
  other,
  cancelled,      // the job's context was cancelled
  timedOut,       // the job's deadline passed
  notFound,       // a file or record that does not exist
  alreadyExists,  // exclusive creation met an existing entry
  gameCrash,      // the game ended with a failure status
  tooLarge,       // a read stopped at its byte limit: the content is not what the caller expects
  notAFile,       // a folder, a pipe or a device stands where a file was to be read
  network,        // a connection could not be made or broke on the way: another try may succeed
};

struct error {
  errorKind kind = errorKind::other;
  std::string text;
  // A short name of the cause where a caller explains it further (the sign-in's failures);
  // empty for most errors.
  std::string reason{};

  bool is(errorKind wanted) const { return kind == wanted; }
};

template <class T>
using result = std::expected<T, error>;
using status = std::expected<void, error>;

inline error makeError(std::string text, errorKind kind = errorKind::other) {
  return error{kind, std::move(text)};
}

inline std::unexpected<error> fail(std::string text, errorKind kind = errorKind::other) {
  return std::unexpected(error{kind, std::move(text)});
}

inline std::unexpected<error> fail(error e) { return std::unexpected(std::move(e)); }

// "prefix: inner" keeping the inner kind, so a cancelled download stays cancelled
// however many layers describe where it happened.
inline error wrapError(std::string_view prefix, const error& inner) {
  std::string text(prefix);
  text += ": ";
  text += inner.text;
  return error{inner.kind, std::move(text), inner.reason};
}

// Two failures of one step (a write and then the close) as one error; the first one's kind is
// kept, since it is the one that decided the outcome.
inline error joinErrors(const error& first, const error& second) {
  return error{first.kind, first.text + "; " + second.text, first.reason};
}

// A system error on a file as text in the program's voice, "open <path>: <reason>", with the
// kinds callers test. The file layer and the platform layer below it both word their failures
// this way, so moving an operation from one to the other changes no message.
inline error fileError(std::string_view operation, const std::filesystem::path& file,
                       const std::error_code& code) {
  auto kind = code == std::errc::no_such_file_or_directory ? errorKind::notFound
              : code == std::errc::file_exists             ? errorKind::alreadyExists
                                                           : errorKind::other;
  return makeError(std::string(operation) + " " + utf8Path(file) + ": " + code.message(), kind);
}

inline const status ok{};

}  // namespace kestro
