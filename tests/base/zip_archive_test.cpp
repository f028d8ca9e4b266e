/*
 * Checks the ZIP reader and writer against each other. Archives made by writeZip are opened from
 * bytes, a view or a file, and their entries are read back by name or by index. One shared entry
 * list feeds most round trips, so names, sizes and contents can be compared place by place.
 * Oversized entries, missing names, damaged data and non-archives must come back as errors in the
 * result. Where a test has to find plain bytes inside an archive, storedZip takes the place of the
 * writer.
 */
#include "base/zip_archive.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <vector>

#include "fakes/libzip_archive.h"
#include "test_folder.h"
#include "test_platform.h"

namespace kestro {
namespace {

// Repeats the 16-character text up to the asked size, so 18 gives "kestro launcher ke" and 0 an
// empty string. Equal sizes give equal bytes, which lets a test rebuild the expected content.
std::string patterned(std::size_t size) {
  std::string bytes;
  constexpr std::string_view text = "kestro launcher ";
  for (std::size_t at = 0; at < size; ++at) bytes += text[at % text.size()];
  return bytes;
}

// An archive whose entries are stored as they are, made with libzip directly: in it each
// entry's bytes can be found and damaged without touching any compression stream.
std::string storedZip(const std::vector<zipEntry>& entries) {
  return libzipArchive(entries, [](zip_t* archive, zip_uint64_t index) {
    zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
  });
}

// The order matters, because tests compare entries by position. The list holds a folder (its name
// ends in a slash), an empty file, a name and content outside ASCII, and one entry of 307200
// bytes.
const std::vector<zipEntry> sampleEntries{
    {"fabric.mod.json", R"({"schemaVersion": 1, "id": "kestro_client"})"},
    {"META-INF/", ""},
    {"data/empty.txt", ""},
    {"data/한글 이름.txt", "이름은 UTF-8로 남는다"},
    {"data/large.bin", patterned(300 * 1024)},
};

TEST(ZipArchive, ReadsBackWhatTheWriterWroteFromMemoryAndFromAFile) {
  auto written = writeZip(sampleEntries);
  ASSERT_TRUE(written) << written.error().text;
  // Deflate: the repetitive entry shrinks far below its own size.
  EXPECT_LT(written->size(), 100u * 1024);

  testFolder folder;
  auto file = folder.path() / "round trip.jar";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // openFile reads the file. Binary mode keeps Windows from widening newline bytes inside the
  // archive.
  std::ofstream(file, std::ios::binary) << *written;

  auto fromBytes = zipArchive::openBytes(*written);
  ASSERT_TRUE(fromBytes) << fromBytes.error().text;
  auto fromFile = zipArchive::openFile(file);
  ASSERT_TRUE(fromFile) << fromFile.error().text;
  // A view reads the caller's bytes in place, also after the archive itself has moved.
  auto fromView = zipArchive::openView(*written);
  ASSERT_TRUE(fromView) << fromView.error().text;
  // The moved archive still reads from the string in written, which therefore has to outlive it.
  zipArchive moved = std::move(*fromView);
  for (zipArchive* archive : {&*fromBytes, &*fromFile, &moved}) {
    std::vector<std::string> names;
    for (const auto& entry : sampleEntries) names.push_back(entry.name);
    EXPECT_EQ(archive->entryNames(), names);
    for (const auto& entry : sampleEntries) {
      // The limit of 1048576 bytes lies above the largest sample, so it plays no part here.
      auto content = archive->readEntry(entry.name, 1 << 20);
      ASSERT_TRUE(content) << entry.name << ": " << content.error().text;
      EXPECT_EQ(*content, entry.bytes) << entry.name;
    }
  }
}

TEST(ZipArchive, TheSameEntriesGiveTheSameBytes) {
  auto first = writeZip(sampleEntries);
  ASSERT_TRUE(first);
  auto second = writeZip(sampleEntries);
  ASSERT_TRUE(second);
  EXPECT_EQ(*first, *second);
}

TEST(ZipArchive, EntriesTellRecordedSizesAndFoldersAndReadByTheirPlace) {
  // The writer's string is a temporary that is gone after this statement, so the reads below rely
  // on openBytes keeping the bytes; a view would dangle.
  auto archive = zipArchive::openBytes(*writeZip(sampleEntries));
  ASSERT_TRUE(archive);
  auto entries = archive->entries();
  ASSERT_EQ(entries.size(), sampleEntries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(sampleEntries[i].name);
    EXPECT_EQ(entries[i].index, i);
    EXPECT_EQ(entries[i].name, sampleEntries[i].name);
    // The recorded size is the uncompressed one: 307200 for the large entry, although the whole
    // archive takes less than 102400 bytes.
    EXPECT_EQ(entries[i].size, sampleEntries[i].bytes.size());
    // An entry of zero bytes is still regular; only the name with a trailing slash marks a folder.
    EXPECT_EQ(entries[i].regular, !sampleEntries[i].name.ends_with('/'));
    auto content = archive->readEntryAt(entries[i].index, 1 << 20);
    ASSERT_TRUE(content) << content.error().text;
    EXPECT_EQ(*content, sampleEntries[i].bytes);
  }
  // With five entries the valid indexes are 0 to 4, so 5 is the first one past the end.
  auto beyond = archive->readEntryAt(entries.size(), 1 << 20);
  ASSERT_FALSE(beyond);
  EXPECT_TRUE(beyond.error().is(errorKind::notFound));
}

TEST(ZipArchive, UndatedArchivesDifferFromDatedOnesOnlyInTheirTimes) {
  auto dated = writeZip(sampleEntries, zipDates::fixed);
  auto undated = writeZip(sampleEntries, zipDates::none);
  ASSERT_TRUE(dated);
  ASSERT_TRUE(undated) << undated.error().text;
  // The loop below indexes both archives with one counter, so a difference in length has to stop
  // the test first.
  ASSERT_EQ(dated->size(), undated->size());
  // The fixed time is midnight, so only the date differs: its two bytes in the local header and
  // in the central directory record of each entry, zero on the undated side.
  std::size_t differing = 0;
  for (std::size_t i = 0; i < dated->size(); ++i) {
    if ((*dated)[i] == (*undated)[i]) continue;
    ++differing;
    EXPECT_EQ((*undated)[i], '\0') << "byte " << i;
  }
  // Five entries with four date bytes each make 20. The exact count also proves that no byte of
  // the fixed date is zero, since such a byte would not differ.
  EXPECT_EQ(differing, 4 * sampleEntries.size());
  auto archive = zipArchive::openBytes(*undated);
  ASSERT_TRUE(archive) << archive.error().text;
  for (const auto& entry : sampleEntries) EXPECT_EQ(*archive->readEntry(entry.name, 1 << 20), entry.bytes);
}

TEST(ZipArchive, AnArchiveWithoutEntriesOpensEmpty) {
  auto written = writeZip({});
  ASSERT_TRUE(written);
  // An archive without entries is still valid, unlike the empty string that a later test expects
  // to be refused.
  auto archive = zipArchive::openBytes(*written);
  ASSERT_TRUE(archive) << archive.error().text;
  EXPECT_TRUE(archive->entryNames().empty());
}

TEST(ZipArchive, TheWriterRefusesTwoEntriesOfOneName) {
  std::vector<zipEntry> twice{{"a.txt", "one"}, {"a.txt", "two"}};
  // The contents differ, so the name alone makes the clash. The whole call fails instead of
  // keeping one of the two.
  auto written = writeZip(twice);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().text.find("a.txt"), std::string::npos);
}

TEST(ZipArchive, EntriesOverTheLimitAreRefusedWithTheCallersText) {
  struct limitCase {
    std::size_t size;
    std::uint64_t limit;
    bool fits;
  };
  // The limit is inclusive: 100 bytes pass a limit of 100 and fail one of 99. The pair at 204800
  // bytes repeats this one-byte edge for a large entry, and 0/0 shows that a limit of zero still
  // admits an empty entry.
  const limitCase cases[] = {
      {0, 0, true},
      {1, 0, false},
      {100, 100, true},
      {100, 99, false},
      {200 * 1024, 200 * 1024, true},
      {200 * 1024, 200 * 1024 - 1, false},
  };
  for (const auto& [size, limit, fits] : cases) {
    std::vector<zipEntry> entries{{"entry.bin", patterned(size)}};
    auto archive = zipArchive::openBytes(*writeZip(entries));
    ASSERT_TRUE(archive);
    auto content = archive->readEntry("entry.bin", limit, "the entry is too large");
    if (fits) {
      ASSERT_TRUE(content) << size << "/" << limit << ": " << content.error().text;
      EXPECT_EQ(*content, entries[0].bytes);
    } else {
      ASSERT_FALSE(content) << size << "/" << limit;
      EXPECT_EQ(content.error().text, "the entry is too large");
    }
  }
}

TEST(ZipArchive, AMissingEntryIsNotFound) {
  auto archive = zipArchive::openBytes(*writeZip(sampleEntries));
  ASSERT_TRUE(archive);
  auto content = archive->readEntry("data/missing.txt", 1024);
  ASSERT_FALSE(content);
  EXPECT_TRUE(content.error().is(errorKind::notFound));
  EXPECT_NE(content.error().text.find("data/missing.txt"), std::string::npos);
}

TEST(ZipArchive, ADamagedByteInAStoredEntryIsAnError) {
  const std::string damaged = "this entry will have one byte changed on its way";
  auto bytes = storedZip({{"intact.txt", "left as it was"}, {"damaged.txt", damaged}});
  auto at = bytes.find(damaged);
  ASSERT_NE(at, std::string::npos);
  // Offset 5 is the "e" of "entry"; flipping bit 0x20 turns it into "E". The length stays the
  // same, so sizes and offsets still hold and only the checksum can tell.
  bytes[at + 5] ^= 0x20;

  // Opening succeeds because the directory is intact. The damage shows only when that entry's data
  // is read, and its neighbour stays readable.
  auto archive = zipArchive::openBytes(bytes);
  ASSERT_TRUE(archive) << archive.error().text;
  auto intact = archive->readEntry("intact.txt", 1024);
  ASSERT_TRUE(intact) << intact.error().text;
  EXPECT_EQ(*intact, "left as it was");
  auto content = archive->readEntry("damaged.txt", 1024);
  ASSERT_FALSE(content) << *content;
  EXPECT_NE(content.error().text.find("CRC"), std::string::npos) << content.error().text;
}

TEST(ZipArchive, BytesThatAreNoArchiveAreAnError) {
  auto valid = *writeZip(sampleEntries);
  // The third case starts with the signature of a local file header but has no central directory.
  // The fourth loses the directory because a ZIP keeps it at the end, behind the entries.
  const std::string cases[] = {
      "",
      "just some text, long enough to hold an end of central directory record",
      std::string("PK\x03\x04", 4) + std::string(40, '\0'),
      valid.substr(0, valid.size() / 2),
  };
  for (const auto& bytes : cases) {
    auto archive = zipArchive::openBytes(bytes);
    ASSERT_FALSE(archive) << bytes.size() << " bytes";
    EXPECT_FALSE(archive.error().text.empty());
  }
}

TEST(ZipArchive, OpeningAFileReportsMissingFilesAndNonArchives) {
  testFolder folder;
  auto missing = zipArchive::openFile(folder.path() / "missing.jar");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(errorKind::notFound)) << missing.error().text;

  for (std::string content : {"", "not an archive at all, only text that pretends to be a JAR\n"}) {
    auto file = folder.path() / "notes.jar";
    std::ofstream(file, std::ios::binary) << content;
    auto opened = zipArchive::openFile(file);
    ASSERT_FALSE(opened) << content.size() << " bytes";
    // The file exists, so the error must not be mistaken for a missing one.
    EXPECT_FALSE(opened.error().is(errorKind::notFound));
    EXPECT_NE(opened.error().text.find("notes.jar"), std::string::npos);
  }

  // A mod, a natives jar or an installer left as a pipe is refused, never waited on.
  KESTRO_SKIP_WITHOUT_PIPES();
  const auto pipe = folder.path() / "pipe.jar";
  makeTestPipe(pipe);
  // Opening a pipe for reading normally waits until a writer appears, and none ever does here.
  auto opened = readsWithoutBlockingOn(pipe, [&] { return zipArchive::openFile(pipe); });
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().is(errorKind::notAFile)) << opened.error().text;
}

}  // namespace
}  // namespace kestro
