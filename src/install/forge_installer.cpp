/*
 * Settles a SHA-1 first, from disk or from the Maven host, then hands it with the jar's URL to the
 * download, so no jar is requested without a well-formed digest. A failure in either step ends the
 * call before a path is returned. The entry reader stands apart from this and works on an archive
 * its caller has already opened.
 */
#include "install/forge_installer.h"

#include "base/files.h"
#include "base/patterns.h"
#include "base/text.h"
#include "base/utf8_path.h"
#include "net/downloads.h"
#include "net/hosts.h"

namespace kestro {

namespace {

constexpr std::uint64_t forgeChecksumLimit = 2048;

// The installer's SHA-1: the one stored beside it by an earlier planning, else the one the
// Maven host publishes, which is then stored.
result<std::string> forgeInstallerDigest(httpClient& client, const jobContext& context,
                                         const std::string& url, const std::filesystem::path& checksumFile) {
  std::string stored;
  // A record that can't be read or isn't a SHA-1 is no error: the published digest replaces it
  // below.
  if (readJSON(checksumFile, stored) && isSHA1Hex(stored)) return stored;
  auto published = fetchSmall(client, context, url + ".sha1", forgeChecksumLimit);
  if (!published) return fail(published.error());
  std::string digest = trimSpace(*published);
  // Checked before the write, so a malformed reply is never stored for later plannings.
  if (!isSHA1Hex(digest)) return fail("Forge 설치 파일 체크섬이 올바르지 않아요.");
  if (auto written = writeJSON(checksumFile, digest); !written) return fail(written.error());
  return digest;
}

}  // namespace

result<forgeInstaller> getForgeInstaller(httpClient& client, const jobContext& context,
                                         const std::filesystem::path& forgeFolder, std::string_view version) {
  // The version appears twice: 1.20.1-47.2.0 gives
  // forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar.
  const std::string url = hosts::https(hosts::forgeMaven) + "net/minecraftforge/forge/" +
                          std::string(version) + "/forge-" + std::string(version) + "-installer.jar";
  forgeInstaller found;
  found.buildFolder = forgeFolder / pathFromUTF8(version);
  found.installer = found.buildFolder / "forge-installer.jar";
  auto digest = forgeInstallerDigest(client, context, url, found.buildFolder / "installer-checksum.json");
  if (!digest) return fail(digest.error());

  gameFile file;
  file.URL = url;
  file.SHA1 = *digest;
  if (auto fetched = getDownload(client, context, downloadJob{file, found.installer, false}); !fetched)
    return fail(fetched.error());
  return found;
}

result<std::string> forgeZipEntry(zipArchive& archive, std::string_view name, std::uint64_t cap) {
  for (const zipEntryInfo& entry : archive.entries()) {
    if (entry.name != name) continue;
    // Exactly cap bytes still passes. A refusal here ends the search, so a later entry of the same
    // name isn't tried.
    if (!entry.regular || entry.size > cap)
      return fail("Forge 파일 크기가 올바르지 않아요 (" + std::string(name) + ").");
    return archive.readEntryAt(entry.index, cap, "Forge 파일이 너무 커요 (" + std::string(name) + ").");
  }
  return fail("open " + std::string(name) + ": file does not exist", errorKind::notFound);
}

}  // namespace kestro
