// libcurl with Schannel: the system's anchors are Windows' own certificate store, which Windows
// keeps loaded for every program; nothing is read per connection. A CA file given instead
// (tests only) is read once, like the OpenSSL build's, and handed to curl as bytes.
#include "net/trust_store.h"

#include <mutex>
#include <optional>
#include <string>

#include "base/files.h"
#include "base/utf8_path.h"

namespace kestro {

struct trustStore::anchors {
  std::filesystem::path caFile;
  std::once_flag once;
  std::optional<std::string> bytes;  // the CA file's content, once read

  const std::optional<std::string>& read() {
    std::call_once(once, [this] {
      auto content = readFile(caFile);
      if (content) bytes = std::move(*content);
    });
    return bytes;
  }
};

trustStore::trustStore(std::filesystem::path caFile) : anchors_(std::make_unique<anchors>()) {
  anchors_->caFile = std::move(caFile);
}

trustStore::~trustStore() = default;

void trustStore::configure(CURL* easy) {
  if (anchors_->caFile.empty()) return;
  const auto& bytes = anchors_->read();
  if (!bytes) {
    // curl reports a file it cannot read in its own words.
    std::string name = utf8Path(anchors_->caFile);
    curl_easy_setopt(easy, CURLOPT_CAINFO, name.c_str());  // curl copies the string
  } else {
    curl_blob blob{const_cast<char*>(bytes->data()), bytes->size(), CURL_BLOB_COPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
  }
  curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr));
}

}  // namespace kestro
