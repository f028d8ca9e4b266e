#include "net/downloads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <thread>

#include "base/digest.h"
#include "base/patterns.h"
#include "base/platform.h"
#include "base/text.h"
#include "base/utf8_path.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// Buffers. Sixteen workers hash existing files and write downloads at once; a small free list
// keeps their buffers alive between files instead of allocating one per file. 128 KiB a read or
// a write: system calls are a large share of an install's processor time, and past this size
// fewer of them no longer pay for the memory.

constexpr std::size_t bufferSize = 128 << 10;
using buffer = std::array<char, bufferSize>;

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
    return std::make_unique<buffer>();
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
  return isSHA1Hex(file.SHA1) && file.Size >= 0 && file.Size <= declaredSizeLimit && !file.URL.empty() &&
         (file.SHA512.empty() || isSHA512Hex(file.SHA512));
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
// but a successful commit.

class downloadTarget {
 public:
  downloadTarget(const fs::path& destination, std::uint64_t limit, bool wantsSHA512)
      : destination_(destination), limit_(limit), sha1_(digestAlgorithm::sha1) {
    if (wantsSHA512) sha512_.emplace(digestAlgorithm::sha512);
  }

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
    std::setvbuf(handle_, writeBuffer_.data(), _IOFBF, writeBuffer_.size());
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
    if (sha512_) sha512_->update(piece);
    return ok;
  }

  bool overflowed() const { return overflowed_; }
  std::uint64_t received() const { return received_; }
  std::string sha1Hex() { return sha1_.finishHex(); }
  std::optional<std::string> sha512Hex() {
    if (!sha512_) return std::nullopt;
    return sha512_->finishHex();
  }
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
  hasher sha1_;
  std::optional<hasher> sha512_;
  fs::path temporary_;
  std::FILE* handle_ = nullptr;
  bool created_ = false;
  bool committed_ = false;
  bool overflowed_ = false;
  std::uint64_t received_ = 0;
};

status fetchVerified(httpClient& client, const jobContext& context, const downloadJob& job) {
  const gameFile& file = job.file;
  auto request = newRequest(file.URL);
  if (!request) return fail(request.error());

  std::uint64_t limit = file.Size > 0 ? static_cast<std::uint64_t>(file.Size) : undeclaredSizeLimit;
  downloadTarget target(job.destination, limit, !file.SHA512.empty());
  auto response =
      client.stream(*request, context, [&](std::string_view piece) { return target.write(piece); });
  if (!response) return fail(response.error());
  if (response->status != 200)
    return fail("다운로드 실패 (" + urlHost(file.URL) + " · " + baseName(job.destination) + " · HTTP " +
                std::to_string(response->status) + ").");
  if (target.overflowed()) return fail(checksumMismatch(job.destination));
  // An empty body never reached the sink; it still becomes a (checked) file.
  if (auto opened = target.open(); !opened) return opened;

  bool sizeMatches = file.Size <= 0 || target.received() == static_cast<std::uint64_t>(file.Size);
  bool sha1Matches = matchesDownloadHash(target.sha1Hex(), file);
  auto sha512 = target.sha512Hex();
  bool sha512Matches = !sha512 || equalsIgnoringCase(*sha512, file.SHA512);
  if (!sizeMatches || !sha1Matches || !sha512Matches) return fail(checksumMismatch(job.destination));

  if (job.executable) {
    if (auto made = makeExecutable(target.temporary()); !made) return made;
  }
  return target.commit();
}

// ---------------------------------------------------------------------------------------------
// The list's dispatch. Each worker claims the next job of the list itself when it is ready for
// one, so jobs still start in list order and none waits in a backlog: a cancellation stops the
// list at the next claim. A claim is one atomic increment; handing each file over through a
// lock and two wake-ups cost more processor time than checking a small file.

class jobDispenser {
 public:
  explicit jobDispenser(const std::vector<downloadJob>& jobs) : jobs_(jobs) {}

  // The next job, or nullptr once the list is used up.
  const downloadJob* take() {
    std::size_t index = next_.fetch_add(1, std::memory_order_relaxed);
    return index < jobs_.size() ? &jobs_[index] : nullptr;
  }

 private:
  const std::vector<downloadJob>& jobs_;
  std::atomic<std::size_t> next_{0};
};

}  // namespace

bool matchesDownloadHash(std::string_view sha1Hex, const gameFile& file) {
  if (equalsIgnoringCase(sha1Hex, file.SHA1)) return true;
  return std::any_of(file.AlternateSHA1.begin(), file.AlternateSHA1.end(),
                     [&](const std::string& alternate) { return equalsIgnoringCase(sha1Hex, alternate); });
}

bool verifies(const fs::path& path, const gameFile& file) {
  try {
    // A link at a game file's name is never taken for the file, wherever it points; a pipe or
    // a device there is refused by the opening itself, before anything could wait on it.
    std::error_code code;
    auto entry = fs::symlink_status(path, code);
    if (code || entry.type() != fs::file_type::regular) return false;
    auto in = openForReading(path);
    if (!in) return false;
    auto size = fs::file_size(path, code);
    if (code) return false;
    if (file.Size > 0 && size != static_cast<std::uintmax_t>(file.Size)) return false;
    if (size > static_cast<std::uintmax_t>(declaredSizeLimit)) return false;

    hasher sha1(digestAlgorithm::sha1);
    std::optional<hasher> sha512;
    if (!file.SHA512.empty()) sha512.emplace(digestAlgorithm::sha512);
    pooledBuffer chunk;
    for (;;) {
      auto got = readSome(in->get(), std::span(chunk.data(), chunk.size()), path);
      if (!got) return false;
      if (*got == 0) break;
      std::string_view piece(chunk.data(), *got);
      sha1.update(piece);
      if (sha512) sha512->update(piece);
    }
    if (sha512 && !equalsIgnoringCase(sha512->finishHex(), file.SHA512)) return false;
    return matchesDownloadHash(sha1.finishHex(), file);
  } catch (const std::exception&) {
    return false;
  }
}

status getDownload(httpClient& client, const jobContext& context, const downloadJob& job) {
  if (!recordIsValid(job.file)) return fail(invalidRecord(job.destination));
  if (verifies(job.destination, job.file)) {
    if (job.executable) return makeExecutable(job.destination);
    return ok;
  }
  try {
    return fetchVerified(client, context, job);
  } catch (const std::bad_alloc&) {
    return fail("다운로드에 필요한 메모리가 부족합니다.");
  } catch (const std::exception& e) {
    return fail(std::string("download ") + baseName(job.destination) + ": " + e.what());
  }
}

status completeDownloads(httpClient& client, const jobContext& context, const std::vector<downloadJob>& jobs,
                         const downloadReporter& reporter) {
  // The child context: the caller's cancellation reaches it, and the first failure cancels it
  // without touching the caller's job.
  std::stop_source childSource;
  std::stop_callback linkToParent(context.token(), [&] { childSource.request_stop(); });
  const jobContext child(childSource.get_token(), context.deadline());

  const std::size_t total = jobs.size();
  if (reporter.progress) reporter.progress(downloadPhase, downloadDetail, 0, total);

  jobDispenser dispenser(jobs);
  std::mutex failureMutex;  // guards firstFailure
  std::optional<error> firstFailure;
  std::atomic<std::size_t> finished{0};

  auto worker = [&] {
    while (!child.done()) {
      const downloadJob* job = dispenser.take();
      if (!job) return;
      auto fetched = getDownload(client, child, *job);
      if (!fetched && !child.done()) {
        // Mirrors and CDNs fail now and then; one more try a moment later saves the whole list.
        if (child.sleep(downloadRetryDelay)) fetched = getDownload(client, child, *job);
      }
      if (!fetched) {
        std::lock_guard lock(failureMutex);
        // A failure caused by cancellation is not the list's failure: the caller or the first
        // real failure already explains it.
        if (!firstFailure && !child.done()) {
          firstFailure = fetched.error();
          childSource.request_stop();
        }
        return;
      }
      if (reporter.bytesProgress) reporter.bytesProgress(job->file.Size);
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
    if (firstFailure) {
      childSource.request_stop();
      return fail(*firstFailure);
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
