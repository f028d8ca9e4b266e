/*
 * Serves the log files of a game folder piece by piece as redacted rows. A read lists the logs
 * afresh, picks the one of the given name, loads bytes from the asked offset, plain or inflated,
 * cuts them at a line or event boundary and parses only what lies before the cut. The offset of
 * that cut goes back to the caller as the start of the next read, so consecutive ranges meet
 * without gap or overlap, and no position is kept between calls. Renaming the launch log is a
 * separate step.
 */
#include "play/game_log.h"

#include <re2/re2.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <span>
#include <system_error>

#include "base/file_removal.h"
#include "base/file_streams.h"
#include "base/files.h"
#include "base/patterns.h"
#include "base/text.h"
#include "base/utf8_path.h"
#include "play/crash_analysis.h"
#include "play/log_redaction.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view gameLogsFolder = "logs";
constexpr std::string_view eventOpen = "<log4j:Event";
constexpr std::string_view eventClose = "</log4j:Event>";
constexpr std::size_t readChunk = std::size_t{64} * 1024;

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Only what stands at its name as a regular file counts: a link could lead anywhere.
std::optional<gameLogFile> regularLog(const fs::path& file, std::string name) {
  auto type = entryType(file);
  if (!type || *type != fs::file_type::regular) return std::nullopt;
  std::error_code failed;
  gameLogFile log{std::move(name)};
  log.Size = fs::file_size(file, failed);
  if (failed) return std::nullopt;
  auto modified = fs::last_write_time(file, failed);
  if (failed) return std::nullopt;
  log.Modified = std::chrono::time_point_cast<timePoint::duration>(std::chrono::file_clock::to_sys(modified));
  log.Compressed = endsWith(log.Name, ".gz");
  return log;
}

// [12:00:00] [Render thread/INFO]: text, with Forge's [logger] or Fabric's (logger) after the
// thread, and Forge's dated time ([07May2024 12:00:00.123]).
const RE2& plainHead() {
  // Compiled once on first use and never deleted, so no destructor runs at exit while another
  // thread may still match. The groups are time, thread, level and message: "[12:00:00]
  // [Worker/3/INFO] (Foo): hi" gives "12:00:00", "Worker/3", "INFO" and "hi"; the logger is
  // matched but not kept. Without a time the first group stays empty.
  static const RE2& pattern = *new RE2(
      R"(^(?:\[([^\[\]]{1,40})\] )?\[([^\[\]]*)/(TRACE|DEBUG|INFO|WARN|WARNING|ERROR|FATAL|SEVERE)\])"
      R"((?: (?:\[[^\[\]]*\]|\([^()]*\)))?:? ?(.*)$)");
  return pattern;
}

// Decodes the five predefined XML entities in one pass and never looks at its own output again, so
// "&amp;lt;" becomes "&lt;" and not "<". Other text after an ampersand, numeric references
// included, is copied as it stands.
std::string unescapeXML(std::string_view text) {
  static const std::array<std::pair<std::string_view, char>, 5> entities{
      {{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}}};
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    bool replaced = false;
    if (text[at] == '&') {
      for (const auto& [entity, c] : entities) {
        if (text.substr(at, entity.size()) == entity) {
          out += c;
          at += entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[at++];
  }
  return out;
}

std::string attribute(std::string_view head, std::string_view name) {
  // The leading space keeps a name from matching the tail of a longer one: "level" is not found in
  // an attribute called "sublevel".
  std::string key = std::string(" ").append(name).append("=\"");
  auto at = head.find(key);
  if (at == std::string_view::npos) return "";
  at += key.size();
  auto end = head.find('"', at);
  if (end == std::string_view::npos) return "";
  return unescapeXML(head.substr(at, end - at));
}

// The CDATA of one element of an event; the message may itself span lines.
std::string cdataOf(std::string_view event, std::string_view element) {
  auto at = event.find(std::string("<").append(element).append(">"));
  if (at == std::string_view::npos) return "";
  auto end = event.find(std::string("</").append(element).append(">"), at);
  auto inner =
      event.substr(at + element.size() + 2,
                   end == std::string_view::npos ? std::string_view::npos : end - at - element.size() - 2);
  std::string out;
  // A message holding "]]>" is written as several CDATA sections in a row.
  for (std::size_t from = 0;;) {
    auto open = inner.find("<![CDATA[", from);
    if (open == std::string_view::npos) break;
    // Skips the 9 characters of the section's opening mark; the 3 of its end are skipped below.
    // "<![CDATA[a]]><![CDATA[b]]>" gives "ab", and a section without an end runs to the end of the
    // element.
    open += 9;
    auto close = inner.find("]]>", open);
    out += inner.substr(open, close == std::string_view::npos ? std::string_view::npos : close - open);
    if (close == std::string_view::npos) break;
    from = close + 3;
  }
  return out;
}

// The wall-clock time of an event's timestamp (milliseconds since 1970), as the plain layout
// would have written it.
std::string eventTime(std::string_view milliseconds) {
  // At most 16 characters and nothing but digits, so stoll can neither throw nor overflow; other
  // input gives an empty time.
  if (milliseconds.empty() || milliseconds.size() > 16 ||
      milliseconds.find_first_not_of("0123456789") != std::string_view::npos)
    return "";
  timePoint moment{std::chrono::milliseconds(std::stoll(std::string(milliseconds)))};
  std::string written = formatRFC3339(std::chrono::floor<std::chrono::seconds>(moment));
  return written.size() >= 19 ? written.substr(11, 8) : "";
}

gameLogRow eventRow(std::string_view event) {
  auto headEnd = event.find('>');
  auto head = event.substr(0, headEnd);
  gameLogRow row{attribute(head, "level"), eventTime(attribute(head, "timestamp")), attribute(head, "thread"),
                 cdataOf(event, "log4j:Message")};
  std::string thrown = cdataOf(event, "log4j:Throwable");
  while (!thrown.empty() && (thrown.back() == '\n' || thrown.back() == '\r')) thrown.pop_back();
  if (!thrown.empty()) row.Text += "\n" + thrown;
  return row;
}

std::string_view withoutCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Where the range ends: after its last line feed, and before an XML event that has not ended
// yet, so that every range holds whole events. A single line longer than the range is cut
// where the range ends.
std::size_t cutPoint(std::string_view data, bool atEnd, bool growing) {
  std::size_t cut = data.size();
  // Text that reaches the end of the log is whole if nobody will add to it or if it stops at a
  // line feed. Otherwise the cut falls after the last line feed: of "ab", a line feed and "c", 3
  // bytes are served and "c" waits.
  bool wholeTail = atEnd && (!growing || endsWith(data, "\n"));
  if (!wholeTail) {
    auto lastFeed = data.rfind('\n');
    if (lastFeed != std::string_view::npos)
      cut = lastFeed + 1;
    else if (atEnd)
      return 0;  // a line still being written
  }
  auto piece = data.substr(0, cut);
  // An opening mark with no closing mark after it is an unfinished event. The cut goes back to the
  // start of its line, so the text before it is served now and the next range begins with the
  // event.
  auto open = piece.rfind(eventOpen);
  auto close = piece.rfind(eventClose);
  if (open != std::string_view::npos && (close == std::string_view::npos || close < open)) {
    auto lineStart = piece.rfind('\n', open);
    std::size_t before = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    if (before > 0) return before;
    // The event began the range and has not ended: a growing log will end it, a huge one is
    // served as it stands.
    if (atEnd && growing) return 0;
  }
  return cut;
}

// What either reader hands on: data never exceeds the asked limit, and atEnd says that no text
// follows it, or none that will be served when truncated is set.
struct rangeBytes {
  std::string data;
  bool atEnd = false;
  bool truncated = false;
};

result<rangeBytes> readPlain(const fs::path& file, std::uint64_t offset, std::uint64_t limit) {
  auto stream = openForReading(file);
  if (!stream) return fail(stream.error());
  rangeBytes out;
  if (auto moved = seekFile(stream->get(), offset, file); !moved) return fail(moved.error());
  out.data.resize(static_cast<std::size_t>(limit) + 1);
  std::size_t filled = 0;
  // One read may bring fewer bytes than asked, so reading repeats until the buffer is full or a
  // read of 0 bytes marks the end; a single short read would otherwise pass for the end of the
  // log.
  while (filled < out.data.size()) {
    auto got =
        readSome(stream->get(), std::span<char>(out.data.data() + filled, out.data.size() - filled), file);
    if (!got) return fail(got.error());
    if (*got == 0) break;
    filled += *got;
  }
  // One byte past the limit tells whether the log goes on.
  out.atEnd = filled <= limit;
  out.data.resize(std::min<std::size_t>(filled, static_cast<std::size_t>(limit)));
  return out;
}

// The text of a .gz log from offset, inflated as it is read: nothing before offset is kept, and
// nothing past compressedLogLimit is inflated.
result<rangeBytes> readCompressed(const fs::path& file, std::uint64_t offset, std::uint64_t limit) {
  auto stream = openForReading(file);
  if (!stream) return fail(stream.error());
  z_stream inflater{};
  // Adding 16 to MAX_WBITS makes zlib expect a gzip header and trailer instead of its own.
  if (inflateInit2(&inflater, 16 + MAX_WBITS) != Z_OK) return fail(utf8Path(file) + ": inflate init failed");
  struct ender {
    z_stream* z;
    ~ender() { inflateEnd(z); }
  } endsInflate{&inflater};

  rangeBytes out;
  std::vector<char> input(readChunk);
  std::vector<char> output(readChunk);
  std::uint64_t position = 0;  // bytes of text inflated so far
  const std::uint64_t wanted = std::min(offset + limit + 1, compressedLogLimit + 1);
  bool streamEnded = false;
  while (!streamEnded && position < wanted) {
    // Input that inflate left over because the output filled up has to be used first; reading now
    // would overwrite it.
    if (inflater.avail_in == 0) {
      auto got = readSome(stream->get(), input, file);
      if (!got) return fail(got.error());
      if (*got == 0) break;  // a log cut short ends where its bytes end
      inflater.next_in = reinterpret_cast<Bytef*>(input.data());
      inflater.avail_in = static_cast<uInt>(*got);
    }
    inflater.next_out = reinterpret_cast<Bytef*>(output.data());
    inflater.avail_out = static_cast<uInt>(output.size());
    int code = inflate(&inflater, Z_NO_FLUSH);
    if (code == Z_STREAM_END) {
      streamEnded = true;
    } else if (code != Z_OK && code != Z_BUF_ERROR) {
      return fail(utf8Path(file) + ": " + (inflater.msg ? inflater.msg : "invalid compressed data"));
    }
    std::uint64_t produced = output.size() - inflater.avail_out;
    std::uint64_t chunkStart = position;
    position += produced;
    // Whole chunks before the offset are dropped. With offset 100000 and full chunks of 65536, the
    // first is skipped, and the second, starting at 65536, is kept from its byte 34464 on.
    if (position > offset) {
      std::uint64_t from = offset > chunkStart ? offset - chunkStart : 0;
      out.data.append(output.data() + from, static_cast<std::size_t>(produced - from));
    }
  }
  if (position > compressedLogLimit) {
    out.truncated = true;
    // The last chunk may reach past the cap, so the data is trimmed to what lies before it; from
    // an offset at or past the cap nothing remains.
    std::uint64_t keep = compressedLogLimit > offset ? compressedLogLimit - offset : 0;
    if (out.data.size() > keep) out.data.resize(static_cast<std::size_t>(keep));
  }
  out.atEnd = out.data.size() <= limit;
  if (out.data.size() > limit) out.data.resize(static_cast<std::size_t>(limit));
  return out;
}

}  // namespace

result<std::vector<gameLogFile>> listGameLogs(const fs::path& gameDir) {
  std::vector<gameLogFile> logs;
  for (std::string_view name : {launchLogName, previousLaunchLogName})
    if (auto log = regularLog(gameDir / pathFromUTF8(name), std::string(name)))
      logs.push_back(std::move(*log));
  const fs::path folder = gameDir / pathFromUTF8(gameLogsFolder);
  if (auto type = entryType(folder); !type || *type != fs::file_type::directory) return logs;
  std::error_code failed;
  std::vector<gameLogFile> older;
  fs::directory_iterator entries(folder, failed);
  if (failed) return fail(utf8Path(folder) + ": " + failed.message());
  for (const auto& entry : entries) {
    std::string name = utf8Path(entry.path().filename());
    if (!isSafeToken(name) || !(endsWith(name, ".log") || endsWith(name, ".log.gz"))) continue;
    if (auto log = regularLog(entry.path(), std::string(gameLogsFolder) + "/" + name))
      older.push_back(std::move(*log));
  }
  // A directory is walked in no set order; equal times fall back to the name so that repeated
  // listings agree.
  std::sort(older.begin(), older.end(), [](const gameLogFile& a, const gameLogFile& b) {
    if (a.Modified != b.Modified) return a.Modified > b.Modified;
    return a.Name < b.Name;
  });
  logs.insert(logs.end(), older.begin(), older.end());
  return logs;
}

std::vector<gameLogRow> parseLogRows(std::string_view text) {
  std::vector<gameLogRow> rows;
  auto addToLast = [&](std::string_view line) {
    if (rows.empty()) {
      // Nothing to attach to yet, so the line opens a row marked for joining; further lines
      // without a head are added to this same row until a head appears.
      rows.push_back(gameLogRow{.Text = std::string(line), .Continued = true});
    } else {
      rows.back().Text += "\n";
      rows.back().Text += line;
    }
  };
  std::size_t at = 0;
  while (at < text.size()) {
    auto end = text.find('\n', at);
    std::string_view line = withoutCarriageReturn(
        text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    auto indent = line.find_first_not_of(" \t");
    if (indent != std::string_view::npos && line.substr(indent, eventOpen.size()) == eventOpen) {
      // The closing mark is looked for across line ends, as a message may hold several lines.
      // Without one the event takes the rest of the text; otherwise parsing resumes on the line
      // after the mark.
      auto close = text.find(eventClose, at);
      std::size_t eventEnd = close == std::string_view::npos ? text.size() : close + eventClose.size();
      rows.push_back(eventRow(text.substr(at + indent, eventEnd - at - indent)));
      auto after = text.find('\n', eventEnd);
      at = after == std::string_view::npos ? text.size() : after + 1;
      continue;
    }
    std::string valid = replaceInvalidUTF8(line);
    std::string time, thread, level, message;
    if (RE2::FullMatch(valid, plainHead(), &time, &thread, &level, &message))
      rows.push_back(gameLogRow{level, time, thread, message});
    else
      addToLast(valid);
    at = next;
  }
  // Redaction waits until the rows are complete, so it sees a message together with the lines
  // added to it.
  for (gameLogRow& row : rows) {
    row.Text = redactLog(row.Text);
    row.Thread = redactLog(row.Thread);
  }
  return rows;
}

result<gameLogRange> readGameLog(const fs::path& gameDir, std::string_view name, std::uint64_t offset,
                                 bool growing, std::uint64_t limit) {
  // A limit of at least 1 keeps reads moving: a range that isn't the end of the log then holds a
  // byte or more, and its cut is never 0.
  limit = std::clamp<std::uint64_t>(limit, 1, logRangeLimit);
  auto listed = listGameLogs(gameDir);
  if (!listed) return fail(listed.error());
  // The path is built from the listed entry, never from the caller's text, so a name such as
  // "../x" finds nothing.
  auto found =
      std::find_if(listed->begin(), listed->end(), [&](const gameLogFile& log) { return log.Name == name; });
  if (found == listed->end()) return fail("이 프로필에 그런 로그가 없어요.", errorKind::notFound);
  const fs::path file = gameDir / pathFromUTF8(found->Name);

  // Size is the size on disk while the offset into a .gz counts inflated text, so only a plain
  // log's offset is compared with it.
  gameLogRange range{found->Name, offset, offset};
  // A log emptied by a new run starts again from its beginning.
  if (!found->Compressed && offset > found->Size) offset = range.Offset = range.Next = 0;
  auto bytes = found->Compressed ? readCompressed(file, offset, limit) : readPlain(file, offset, limit);
  if (!bytes) return fail(bytes.error());
  std::size_t cut = cutPoint(bytes->data, bytes->atEnd, growing);
  range.Next = offset + cut;
  // The second part is for a finished log whose last event never closed: of 300 bytes with that
  // event at 200, the cut is 200 and More is true; the next range begins with the event and serves
  // the last 100.
  range.More = !bytes->atEnd || (cut < bytes->data.size() && !growing);
  range.Truncated = bytes->truncated;
  range.Rows = parseLogRows(std::string_view(bytes->data).substr(0, cut));
  return range;
}

status keepPreviousLaunchLog(const fs::path& gameDir) {
  const fs::path current = gameDir / pathFromUTF8(launchLogName);
  auto type = entryType(current);
  std::error_code failed;
  // An empty launch log is not kept, so it can't replace a previous one that has text. On failure
  // file_size returns a nonzero value, which is why failed is tested after it.
  if (!type || *type != fs::file_type::regular || fs::file_size(current, failed) == 0 || failed) return ok;
  return replaceFile(current, gameDir / pathFromUTF8(previousLaunchLogName));
}

}  // namespace kestro
