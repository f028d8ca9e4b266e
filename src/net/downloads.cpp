#include "net/downloads.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <thread>

#include "base/digest.h"
#include "base/file_removal.h"
#include "base/patterns.h"
#include "base/text.h"
#include "base/utf8_path.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// Buffers. Sixteen workers hash existing files and write downloads at once; a small free list
// keeps their buffers alive between files instead of allocating one per file, and leaves them
// unzeroed, so only what a read or a write touches becomes resident. 128 KiB a read: system
// calls are a large share of a check's processor time, and past this size fewer of them no
// longer pay for the memory.

constexpr std::size_t bufferSize = 128 << 10;
using buffer = std::array<char, bufferSize>;
// A download's stdio buffer uses half of its pooled buffer: the body arrives in TLS records of
// 16 KiB, so 64 KiB writes already take a quarter of the system calls, and the half never
// written is never made resident for the sixteen workers.
constexpr std::size_t writeBufferSize = 64 << 10;

class bufferPool {
 public:
  std::unique_ptr<buffer> take() {
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        auto reused = std::move(free_.back());
        free_.pop_back();
        return reused;
      }
    }
    return std::make_unique_for_overwrite<buffer>();
  }

  void giveBack(std::unique_ptr<buffer> used) {
    if (!used) return;
    std::lock_guard lock(mutex_);
    // More than one per worker (a reader and a writer each) would only be kept memory.
    if (free_.size() < 2 * downloadWorkers) free_.push_back(std::move(used));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<buffer>> free_;
};

bufferPool& buffers() {
  static bufferPool pool;
  return pool;
}

class pooledBuffer {
 public:
  pooledBuffer() : bytes_(buffers().take()) {}
  ~pooledBuffer() { buffers().giveBack(std::move(bytes_)); }
  pooledBuffer(const pooledBuffer&) = delete;
  pooledBuffer& operator=(const pooledBuffer&) = delete;

  char* data() { return bytes_->data(); }
  std::size_t size() const { return bytes_->size(); }

 private:
  std::unique_ptr<buffer> bytes_;
};

// ---------------------------------------------------------------------------------------------
// Checks.

bool recordIsValid(const gameFile& file) {
  bool sha1Given = isSHA1Hex(file.SHA1) || (file.SHA1.empty() && !file.SHA256.empty());
  return sha1Given && file.Size >= 0 && file.Size <= declaredSizeLimit && !file.URL.empty() &&
         (file.SHA512.empty() || isSHA512Hex(file.SHA512)) &&
         (file.SHA256.empty() || isSHA256Hex(file.SHA256));
}

// The digests a record asks for beyond SHA-1 (a Modrinth file's SHA-512, the installer's
// SHA-256), hashed beside it on the stream and on disk.
class strongerDigests {
 public:
  explicit strongerDigests(const gameFile& file) {
    if (!file.SHA512.empty()) wanted_.push_back({digestAlgorithm::sha512, file.SHA512});
    if (!file.SHA256.empty()) wanted_.push_back({digestAlgorithm::sha256, file.SHA256});
    restart();
  }
  void restart() {
    running_.clear();
    for (const auto& [algorithm, expected] : wanted_) running_.emplace_back(algorithm);
  }
  void update(std::string_view piece) {
    for (auto& running : running_) running.update(piece);
  }
  // Whether every digest matched; the hashers are used up.
  bool match() {
    for (std::size_t i = 0; i < wanted_.size(); ++i)
      if (!equalsIgnoringCase(running_[i].finishHex(), wanted_[i].second)) return false;
    return true;
  }

 private:
  std::vector<std::pair<digestAlgorithm, std::string>> wanted_;
  std::vector<hasher> running_;
};

// SHA-1 decides unless the record leaves it out for a stronger digest.
bool sha1Accepts(std::string_view sha1Hex, const gameFile& file) {
  if (file.SHA1.empty() && file.AlternateSHA1.empty()) return !file.SHA256.empty();
  return matchesDownloadHash(sha1Hex, file);
}

std::string baseName(const fs::path& destination) { return utf8Path(destination.filename()); }

error invalidRecord(const fs::path& destination) {
  return makeError("받을 파일의 확인 정보가 올바르지 않아요 (" + baseName(destination) + ").");
}

error checksumMismatch(const fs::path& destination) {
  return makeError("다운로드한 파일이 공식 체크섬과 일치하지 않아요 (" + baseName(destination) + ").");
}

// Owner read, write and execute: what the game's helper programs and runtimes need to run.
status makeExecutable(const fs::path& file) {
  std::error_code code;
  fs::permissions(file, fs::perms::owner_all, fs::perm_options::replace, code);
  if (code) return fail(fileError("chmod", file, code));
  return ok;
}

std::string lastSystemError() { return std::generic_category().message(errno); }

// ---------------------------------------------------------------------------------------------
// The temporary file a download streams into. It is created only when the first byte arrives
// (or, for an empty body, when the response is known to be good), and removed on every way out
// but a successful commit. It lives through every attempt of one file, so a transfer that broke
// continues into the same file and the same running digests instead of reading the file again.

// Byte counts go to the receiver in batches of about this much, and at the end of each attempt.
constexpr std::int64_t progressBatch = 256 << 10;

class downloadTarget {
 public:
  downloadTarget(const fs::path& destination, std::uint64_t limit, const gameFile& file,
                 const byteCounter& bytesProgress)
      : destination_(destination),
        limit_(limit),
        bytesProgress_(bytesProgress),
        sha1_(digestAlgorithm::sha1),
        stronger_(file) {}

  ~downloadTarget() {
    if (handle_) std::fclose(handle_);
    if (created_ && !committed_) (void)removeFile(temporary_);
  }

  downloadTarget(const downloadTarget&) = delete;
  downloadTarget& operator=(const downloadTarget&) = delete;

  status open() {
    if (handle_) return ok;
    fs::path folder = destination_.parent_path();
    if (folder.empty()) folder = ".";
    auto created = createTemporaryFile(folder, downloadTemporaryPrefix);
    if (!created) return fail(created.error());
    handle_ = created->handle;
    temporary_ = std::move(created->path);
    created_ = true;
    // Game files arrive in pieces of a few KiB; a larger stdio buffer turns them into fewer
    // writes. setvbuf failing only costs speed.
    std::setvbuf(handle_, writeBuffer_.data(), _IOFBF, writeBufferSize);
    return ok;
  }

  // The body sink: counts, writes and hashes. One byte past the limit is enough to refuse the
  // file, so the transfer stops there.
  status write(std::string_view piece) {
    received_ += piece.size();
    if (received_ > limit_) {
      overflowed_ = true;
      return fail(checksumMismatch(destination_));
    }
    if (auto opened = open(); !opened) return opened;
    if (!piece.empty() && std::fwrite(piece.data(), 1, piece.size(), handle_) != piece.size())
      return fail("write " + utf8Path(temporary_) + ": " + lastSystemError());
    sha1_.update(piece);
    stronger_.update(piece);
    unreported_ += static_cast<std::int64_t>(piece.size());
    if (unreported_ >= progressBatch) reportProgress();
    return ok;
  }

  // Hands the bytes not yet counted to the receiver.
  void reportProgress() {
    if (unreported_ != 0 && bytesProgress_) bytesProgress_(unreported_);
    reported_ += unreported_;
    unreported_ = 0;
  }

  // Throws away what arrived so far (a server that sent the whole file again, or content that
  // did not verify): a new temporary file and new digests, and the receiver takes the bytes back.
  void restart() {
    reportProgress();
    if (reported_ != 0 && bytesProgress_) bytesProgress_(-reported_);
    reported_ = 0;
    if (handle_) std::fclose(handle_);
    handle_ = nullptr;
    if (created_) (void)removeFile(temporary_);
    created_ = false;
    received_ = 0;
    overflowed_ = false;
    sha1_ = hasher(digestAlgorithm::sha1);
    stronger_.restart();
  }

  bool overflowed() const { return overflowed_; }
  std::uint64_t received() const { return received_; }
  std::string sha1Hex() { return sha1_.finishHex(); }
  bool strongerDigestsMatch() { return stronger_.match(); }
  const fs::path& temporary() const { return temporary_; }

  // Closes the file and renames it over the destination.
  status commit() {
    std::FILE* closing = handle_;
    handle_ = nullptr;
    if (std::fclose(closing) != 0) return fail("close " + utf8Path(temporary_) + ": " + lastSystemError());
    if (auto renamed = replaceFile(temporary_, destination_); !renamed) return renamed;
    committed_ = true;
    return ok;
  }

 private:
  // The stdio stream's buffer; the destructor closes the stream before members go.
  pooledBuffer writeBuffer_;
  fs::path destination_;
  std::uint64_t limit_;
  const byteCounter& bytesProgress_;
  hasher sha1_;
  strongerDigests stronger_;
  fs::path temporary_;
  std::FILE* handle_ = nullptr;
  bool created_ = false;
  bool committed_ = false;
  bool overflowed_ = false;
  std::uint64_t received_ = 0;
  std::int64_t reported_ = 0;    // handed to the receiver, of the bytes now in the file
  std::int64_t unreported_ = 0;  // written but not yet handed over
};

// How a file failed, for the one message of a failed list.
enum class failureKind { network, digest, other };

struct downloadOutcome {
  status result;
  failureKind kind = failureKind::other;
};

// What the first whole answer of a file said that a continuation must match.
struct resumePoint {
  std::string validator;  // for If-Range: a strong ETag, else Last-Modified; "" when neither
  std::int64_t size = 0;  // the declared size, else the first answer's Content-Length; 0 unknown
  bool broken = false;    // a continuation came back wrong: start over from now on

  void learn(const httpResponse& answer, std::int64_t declared) {
    std::string etag = answer.header("ETag");
    // If-Range compares strongly; a weak tag would always send the whole file again.
    validator = !etag.empty() && !etag.starts_with("W/") ? etag : answer.header("Last-Modified");
    // A range counts the bytes as sent, and a compressed body arrives here decoded: the two
    // would not meet.
    if (std::string coding = answer.header("Content-Encoding"); !coding.empty() && coding != "identity")
      validator.clear();
    size = declared;
    if (size <= 0) {
      std::int64_t length = 0;
      std::string text = answer.header("Content-Length");
      auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), length);
      if (problem == std::errc() && end == text.data() + text.size()) size = length;
    }
  }

  bool canContinue(std::uint64_t received) const {
    return !broken && !validator.empty() && size >= resumeThreshold && received > 0 &&
           received < static_cast<std::uint64_t>(size);
  }
};

// True when a 206 answer's Content-Range continues exactly at offset up to the file's end.
bool continuesAt(std::string_view contentRange, std::uint64_t offset, std::int64_t size) {
  static const RE2 pattern(R"(bytes\s+(\d+)-(\d+)/(\d+|\*))");
  std::uint64_t first = 0, last = 0;
  std::string total;
  if (!RE2::FullMatch(contentRange, pattern, &first, &last, &total)) return false;
  if (first != offset || last < first) return false;
  if (size <= 0) return true;
  return last + 1 == static_cast<std::uint64_t>(size) && (total == "*" || total == std::to_string(size));
}

// One request of a file: the whole body arrived (into target), or why not.
struct attemptResult {
  status result;
  failureKind kind = failureKind::other;
  bool transient = false;
  std::optional<std::chrono::milliseconds> pause{};  // the server's Retry-After
};

error statusFailure(const downloadJob& job, int status) {
  return makeError("다운로드 실패 (" + urlHost(job.file.URL) + " · " + baseName(job.destination) +
                   " · HTTP " + std::to_string(status) + ").");
}

attemptResult requestOnce(httpClient& client, const jobContext& context, const downloadJob& job,
                          downloadTarget& target, resumePoint& resume) {
  const gameFile& file = job.file;
  auto request = newRequest(file.URL);
  if (!request) return {fail(request.error())};

  const std::uint64_t offset = resume.canContinue(target.received()) ? target.received() : 0;
  if (offset > 0) {
    request->headers.emplace_back("Range", "bytes=" + std::to_string(offset) + "-");
    request->headers.emplace_back("If-Range", resume.validator);
  } else if (target.received() > 0) {
    target.restart();
  }

  bool headSeen = false;
  bool sinkFailed = false;  // writing the file failed, not the network
  std::optional<int> refusedStatus;
  auto head = [&](const httpResponse& answer) -> status {
    headSeen = true;
    if (answer.status == 200) {
      // The whole file, also where a continuation was asked for: the server ignored the range
      // or the file changed since (If-Range).
      if (target.received() > 0) target.restart();
      resume.learn(answer, file.Size);
      return ok;
    }
    if (answer.status == 206 && offset > 0 &&
        continuesAt(answer.header("Content-Range"), offset, resume.size))
      return ok;
    refusedStatus = answer.status;
    return fail(statusFailure(job, answer.status));
  };
  auto response = client.stream(
      *request, context,
      [&](std::string_view piece) {
        auto written = target.write(piece);
        sinkFailed = !written;
        return written;
      },
      head);
  target.reportProgress();

  if (!response) {
    if (sinkFailed) return {fail(response.error())};
    // A continuation that came back as something else is tried again from the first byte.
    if (refusedStatus && *refusedStatus == 206) {
      resume.broken = true;
      return {fail(response.error()), failureKind::network, true};
    }
    return {fail(response.error()), failureKind::network,
            !refusedStatus && isTransientError(response.error())};
  }
  if (offset > 0 && response->status == 416) {
    // The server no longer has the bytes we continue from; the next try starts over.
    resume.broken = true;
    return {fail(statusFailure(job, response->status)), failureKind::network, true};
  }
  if (response->status != 200 && !(response->status == 206 && headSeen)) {
    attemptResult failed{fail(statusFailure(job, response->status)), failureKind::network,
                         isTransientStatus(response->status)};
    failed.pause = retryAfter(*response);
    return failed;
  }
  // An empty whole body never reached head or the sink.
  if (!headSeen && target.received() > 0) target.restart();
  if (!headSeen) resume.learn(*response, file.Size);
  return {ok};
}

// Checks the finished body against the record and renames it into place.
downloadOutcome commitVerified(const downloadJob& job, downloadTarget& target) {
  const gameFile& file = job.file;
  // An empty body never reached the sink; it still becomes a (checked) file.
  if (auto opened = target.open(); !opened) return {opened};

  bool sizeMatches = file.Size <= 0 || target.received() == static_cast<std::uint64_t>(file.Size);
  bool sha1Matches = sha1Accepts(target.sha1Hex(), file);
  bool strongerMatch = target.strongerDigestsMatch();
  if (!sizeMatches || !sha1Matches || !strongerMatch)
    return {fail(checksumMismatch(job.destination)), failureKind::digest};

  if (job.executable) {
    if (auto made = makeExecutable(target.temporary()); !made) return {made};
  }
  return {target.commit()};
}

downloadOutcome fetchVerified(httpClient& client, const jobContext& context, const downloadJob& job,
                              const byteCounter& bytesProgress) {
  const gameFile& file = job.file;
  std::uint64_t limit = file.Size > 0 ? static_cast<std::uint64_t>(file.Size) : undeclaredSizeLimit;
  downloadTarget target(job.destination, limit, file, bytesProgress);
  resumePoint resume;
  bool refetched = false;  // the one new fetch after content that did not verify
  retryPauses pauses(client.settings().retryPause);
  for (int attempt = 1;; ++attempt) {
    auto got = requestOnce(client, context, job, target, resume);
    bool wrongContent = target.overflowed();
    if (got.result && !wrongContent) {
      auto committed = commitVerified(job, target);
      if (committed.result || committed.kind != failureKind::digest) return committed;
      wrongContent = true;
    }
    if (wrongContent) {
      // A broken copy on one mirror is worth one more fetch from the start; a second wrong
      // copy is what upstream publishes, and asking again would not change it.
      if (refetched || context.done()) return {fail(checksumMismatch(job.destination)), failureKind::digest};
      refetched = true;
      target.restart();
      resume = {};
      continue;
    }
    const failureKind kind = got.kind;
    if (!got.transient || attempt >= downloadAttempts || context.done()) return {std::move(got.result), kind};
    // A pause the server asks too much of, or a cancellation during it, keeps this failure.
    if (!pauses.wait(context, got.pause)) return {std::move(got.result), kind};
  }
}

// The size of the file at path when it is the one the record describes.
std::optional<std::uintmax_t> verifiedSize(const fs::path& path, const gameFile& file) {
  try {
    // A link at a game file's name is never taken for the file, wherever it points; a pipe or
    // a device there is refused by the opening itself, before anything could wait on it.
    std::error_code code;
    auto entry = fs::symlink_status(path, code);
    if (code || entry.type() != fs::file_type::regular) return std::nullopt;
    auto in = openForReading(path);
    if (!in) return std::nullopt;
    auto size = fs::file_size(path, code);
    if (code) return std::nullopt;
    if (file.Size > 0 && size != static_cast<std::uintmax_t>(file.Size)) return std::nullopt;
    if (size > static_cast<std::uintmax_t>(declaredSizeLimit)) return std::nullopt;

    hasher sha1(digestAlgorithm::sha1);
    strongerDigests stronger(file);
    pooledBuffer chunk;
    for (;;) {
      auto got = readSome(in->get(), std::span(chunk.data(), chunk.size()), path);
      if (!got) return std::nullopt;
      if (*got == 0) break;
      std::string_view piece(chunk.data(), *got);
      sha1.update(piece);
      stronger.update(piece);
    }
    if (!stronger.match() || !sha1Accepts(sha1.finishHex(), file)) return std::nullopt;
    return size;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

downloadOutcome downloadOne(httpClient& client, const jobContext& context, const downloadJob& job,
                            const byteCounter& bytesProgress) {
  if (!recordIsValid(job.file)) return {fail(invalidRecord(job.destination))};
  if (auto kept = verifiedSize(job.destination, job.file)) {
    if (bytesProgress) bytesProgress(static_cast<std::int64_t>(*kept));
    if (job.executable) return {makeExecutable(job.destination)};
    return {ok};
  }
  try {
    return fetchVerified(client, context, job, bytesProgress);
  } catch (const std::bad_alloc&) {
    return {fail("다운로드에 필요한 메모리가 부족합니다.")};
  } catch (const std::exception& e) {
    return {fail(std::string("download ") + baseName(job.destination) + ": " + e.what())};
  }
}

// A file of a list that failed for good.
struct failedFile {
  std::size_t index;  // in the list
  std::string name;   // the destination's base name
  failureKind kind;
  error failure;
};

// The one message of a list where several files failed for good: how many, then the names of
// each kind in list order (a few, then how many more), then the list's first failed file's own
// words as the detail.
std::string failedListMessage(std::vector<failedFile> failed, bool stopped) {
  std::sort(failed.begin(), failed.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  auto names = [&](failureKind kind) {
    std::vector<std::string> found;
    for (const auto& file : failed)
      if (file.kind == kind) found.push_back(file.name);
    std::string text;
    for (std::size_t i = 0; i < found.size() && i < namedFailures; ++i) text += (i ? ", " : "") + found[i];
    if (found.size() > namedFailures) text += " 외 " + std::to_string(found.size() - namedFailures) + "개";
    return text;
  };
  std::string text = "파일 " + std::to_string(failed.size()) +
                     (stopped ? "개를 받지 못해 나머지 다운로드를 멈췄어요. " : "개를 받지 못했어요. ");
  if (auto network = names(failureKind::network); !network.empty())
    text += "네트워크나 서버 문제로 받지 못한 파일: " + network + ". ";
  if (auto digest = names(failureKind::digest); !digest.empty())
    text += "공식 체크섬과 다른 내용으로 도착한 파일: " + digest + ". ";
  if (auto other = names(failureKind::other); !other.empty())
    text += "그 밖의 오류가 난 파일: " + other + ". ";
  text += "첫 오류: " + failed.front().failure.text;
  return text;
}

// ---------------------------------------------------------------------------------------------
// The list's dispatch. Each worker claims the next job itself when it is ready for one, so none
// waits in a backlog: a cancellation stops the list at the next claim. A claim is one atomic
// increment; handing each file over through a lock and two wake-ups cost more processor time
// than checking a small file.
//
// The order is the list's, dealt out by folder. Every file a worker makes and renames takes its
// folder's lock, and a planned list is sorted by path: the asset objects of one folder come one
// after the other, and sixteen workers waiting (and spinning) on that one lock made a cold
// install a third slower. So each stretch of the list that one host serves is taken one folder at a
// time: the first file of every folder, then the second of every folder, and so on. A stretch
// stays whole, so the workers' kept connections serve one host after another instead of
// taking turns with every file.
//
// The few files much larger than a worker's fair share go first, largest first: a file is read
// and hashed by one worker from its first byte to its last, so a runtime's modules file claimed
// near the end of the list kept the whole install waiting on it alone while fifteen workers sat
// idle (a warm install of 4,715 files ended 40 ms after most workers had).

}  // namespace

std::vector<std::size_t> downloadOrder(const std::vector<downloadJob>& jobs) {
  std::int64_t declared = 0;
  for (const auto& job : jobs) declared += std::max<std::int64_t>(job.file.Size, 0);
  const std::int64_t large =
      std::max<std::int64_t>(largeFileFloor, declared / static_cast<std::int64_t>(downloadWorkers * 4));
  std::vector<std::size_t> order;
  order.reserve(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i)
    if (jobs[i].file.Size >= large) order.push_back(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return jobs[a].file.Size > jobs[b].file.Size; });

  // Hosts and folders are compared as text: a URL's authority as written and the destination up
  // to its last separator, without building a path or parsing a URL for each of thousands of files.
  // A Windows path may hold either separator ("C:\data\assets/objects/ab" when a relative path
  // written with "/" was appended), so both end a folder there.
  auto folderOf = [&](std::size_t i) {
    const auto native = std::basic_string_view(jobs[i].destination);
    std::size_t cut = native.size();
    while (cut > 0 && native[cut - 1] != '/' && native[cut - 1] != fs::path::preferred_separator) --cut;
    return native.substr(0, cut == 0 ? 0 : cut - 1);
  };
  auto hostOf = [&](std::size_t i) { return urlAuthority(jobs[i].file.URL); };
  auto isEarly = [&](std::size_t i) { return jobs[i].file.Size >= large; };
  for (std::size_t stretch = 0; stretch < jobs.size();) {
    std::vector<std::pair<std::size_t, std::size_t>> folders;  // [first, end) of each folder's run
    std::size_t i = stretch;
    const auto host = hostOf(stretch);
    while (i < jobs.size() && hostOf(i) == host) {
      std::size_t end = i + 1;
      while (end < jobs.size() && hostOf(end) == host && folderOf(end) == folderOf(i)) ++end;
      folders.emplace_back(i, end);
      i = end;
    }
    for (std::size_t round = 0, dealt = 0; dealt < i - stretch; ++round)
      for (const auto& [first, end] : folders)
        if (first + round < end) {
          ++dealt;
          if (!isEarly(first + round)) order.push_back(first + round);
        }
    stretch = i;
  }
  return order;
}

namespace {

class jobDispenser {
 public:
  explicit jobDispenser(const std::vector<downloadJob>& jobs) : jobs_(jobs), order_(downloadOrder(jobs)) {}

  // The next job, or nullptr once the list is used up.
  const downloadJob* take() {
    std::size_t index = next_.fetch_add(1, std::memory_order_relaxed);
    return index < order_.size() ? &jobs_[order_[index]] : nullptr;
  }

  // Whether some job was never handed out.
  bool remaining() const { return next_.load(std::memory_order_relaxed) < order_.size(); }

 private:
  const std::vector<downloadJob>& jobs_;
  const std::vector<std::size_t> order_;
  std::atomic<std::size_t> next_{0};
};

}  // namespace

bool matchesDownloadHash(std::string_view sha1Hex, const gameFile& file) {
  if (equalsIgnoringCase(sha1Hex, file.SHA1)) return true;
  return std::any_of(file.AlternateSHA1.begin(), file.AlternateSHA1.end(),
                     [&](const std::string& alternate) { return equalsIgnoringCase(sha1Hex, alternate); });
}

bool verifies(const fs::path& path, const gameFile& file) { return verifiedSize(path, file).has_value(); }

status getDownload(httpClient& client, const jobContext& context, const downloadJob& job,
                   const byteCounter& bytesProgress) {
  return downloadOne(client, context, job, bytesProgress).result;
}

status completeDownloads(httpClient& client, const jobContext& context, const std::vector<downloadJob>& jobs,
                         const downloadReporter& reporter) {
  // The child context: the caller's cancellation reaches it, and too many failures cancel it
  // without touching the caller's job.
  std::stop_source childSource;
  std::stop_callback linkToParent(context.token(), [&] { childSource.request_stop(); });
  const jobContext child(childSource.get_token(), context.deadline());

  const std::size_t total = jobs.size();
  if (reporter.progress) reporter.progress(downloadPhase, downloadDetail, 0, total);

  jobDispenser dispenser(jobs);
  std::mutex failureMutex;  // guards the two below
  std::vector<failedFile> failed;
  bool stoppedEarly = false;
  std::atomic<std::size_t> finished{0};

  auto worker = [&] {
    while (!child.done()) {
      const downloadJob* job = dispenser.take();
      if (!job) return;
      auto fetched = downloadOne(client, child, *job, reporter.bytesProgress);
      if (!fetched.result) {
        std::lock_guard lock(failureMutex);
        // A failure caused by cancellation is not the list's failure: the caller or the failures
        // that stopped the list already explain it.
        if (child.done()) return;
        failed.push_back(failedFile{static_cast<std::size_t>(job - jobs.data()), baseName(job->destination),
                                    fetched.kind, fetched.result.error()});
        // A bad record or a file system that refuses to write will not be the last: only the
        // network's and upstream's failures are worth collecting from the rest of the list.
        if (failed.size() >= failuresBeforeStop || fetched.kind == failureKind::other) {
          stoppedEarly = dispenser.remaining();
          childSource.request_stop();
        }
        continue;
      }
      std::size_t count = ++finished;
      if ((count % downloadProgressStep == 0 || count == total) && reporter.downloadProgress)
        reporter.downloadProgress(count, total);
    }
  };

  {
    std::vector<std::jthread> workers;
    try {
      std::size_t count = std::min(downloadWorkers, total);
      workers.reserve(count);
      for (std::size_t i = 0; i < count; ++i) workers.emplace_back(worker);
    } catch (const std::exception& e) {
      childSource.request_stop();
      workers.clear();
      return fail(std::string("다운로드 작업을 시작하지 못했습니다: ") + e.what());
    }
  }  // the workers are joined here

  {
    std::lock_guard lock(failureMutex);
    if (!failed.empty() && !context.cancelled()) {
      childSource.request_stop();
      if (failed.size() == 1) return fail(failed.front().failure);
      auto kind = failed.front().failure.kind;
      return fail(makeError(failedListMessage(std::move(failed), stoppedEarly), kind));
    }
  }
  if (auto err = child.err()) return fail(*err);
  return ok;
}

bool catalogIsFresh(const std::filesystem::path& cacheFile) {
  std::error_code code;
  auto modified = std::filesystem::last_write_time(cacheFile, code);
  if (code) return false;
  return std::filesystem::file_time_type::clock::now() - modified < catalogFreshness;
}

}  // namespace kestro
