#include "content/game_server_list.h"

#include <algorithm>

#include "base/digest.h"
#include "base/files.h"
#include "content/named_binary_tags.h"
#include "content/saved_servers.h"

namespace kestro {

namespace {

// The entries of the game's list, or null when the root holds something else under "servers".
nbtList* serverEntries(nbtNamedTag& root) {
  auto* top = std::get_if<nbtCompound>(&root.tag.value);
  if (!top) return nullptr;
  nbtTag* servers = nbtChild(*top, "servers");
  if (!servers) {
    top->push_back({"servers", nbtTag{nbtList{nbtCompoundType, {}}}});
    servers = &top->back().tag;
  }
  auto* list = std::get_if<nbtList>(&servers->value);
  if (!list) return nullptr;
  if (list->items.empty()) list->elementType = nbtCompoundType;
  return list->elementType == nbtCompoundType ? list : nullptr;
}

std::string stringChild(const nbtTag& entry, std::string_view name) {
  const auto* compound = std::get_if<nbtCompound>(&entry.value);
  const nbtTag* child = compound ? nbtChild(*compound, name) : nullptr;
  const auto* text = child ? std::get_if<std::string>(&child->value) : nullptr;
  return text ? *text : std::string();
}

void setString(nbtTag& entry, std::string_view name, const std::string& value) {
  auto& compound = std::get<nbtCompound>(entry.value);
  if (nbtTag* child = nbtChild(compound, name)) {
    child->value = value;
  } else {
    compound.push_back({std::string(name), nbtTag{value}});
  }
}

std::string unreadableText(const error& cause) {
  return wrapError(
             "게임 폴더의 servers.dat를 읽을 수 없어 그대로 두었어요. 저장한 서버는 게임의 서버 목록에 "
             "넣지 못했어요",
             cause)
      .text;
}

}  // namespace

result<std::string> placeSavedServers(const dataPaths& paths, std::string_view profileID) {
  auto saved = servers(paths);
  if (!saved) return fail(saved.error());
  std::vector<savedServer> mine;
  for (const auto& server : *saved)
    if (server.Profile == profileID) mine.push_back(server);
  if (mine.empty()) return std::string();

  const auto folder = paths.gameDir(profileID);
  const auto file = folder / gameServerListName;
  const auto recordFile = folder / gameServerRecordName;
  gameServerRecord record;
  if (auto read = readJSON(recordFile, record); !read && !read.error().is(errorKind::notFound)) record = {};

  nbtNamedTag root{"", nbtTag{nbtCompound{}}};
  std::string before;
  auto bytes = readFile(file, nbtByteLimit, "servers.dat is too large");
  if (bytes) {
    auto parsed = readNamedBinaryTags(*bytes);
    error cause = parsed ? error{} : parsed.error();
    if (parsed) root = std::move(*parsed);
    if (parsed && !serverEntries(root)) cause = makeError("NBT: \"servers\" is not a list of servers");
    if (!cause.text.empty()) {
      // The same broken file is reported once; a new one, or the next broken one, again.
      const std::string fingerprint = digestHex(digestAlgorithm::sha1, *bytes);
      if (record.Unreadable == fingerprint) return std::string();
      record.Unreadable = fingerprint;
      if (auto written = writeJSON(recordFile, record); !written) return fail(written.error());
      return unreadableText(cause);
    }
    before = *bytes;
  } else if (!bytes.error().is(errorKind::notFound)) {
    return unreadableText(bytes.error());
  }
  nbtList& entries = *serverEntries(root);

  std::vector<writtenGameServer> written;
  std::vector<nbtTag> added;
  for (const auto& server : mine) {
    auto address = asciiServerAddress(server.Address);
    if (!address || !validServerAddress(*address)) continue;  // a join would refuse it as well
    const writtenGameServer now{server.ID, javaModifiedUTF8(server.Name), *address};
    written.push_back(now);
    auto matches = [](const nbtTag& entry, const std::string& name, const std::string& ip) {
      return stringChild(entry, "name") == name && stringChild(entry, "ip") == ip;
    };
    if (std::ranges::any_of(entries.items,
                            [&](const nbtTag& e) { return matches(e, now.Name, now.Address); }))
      continue;
    auto last = std::ranges::find(record.Written, server.ID, &writtenGameServer::ID);
    auto ours = last == record.Written.end() ? entries.items.end()
                                             : std::ranges::find_if(entries.items, [&](const nbtTag& e) {
                                                 return matches(e, last->Name, last->Address);
                                               });
    if (ours != entries.items.end()) {
      // Changed in the launcher since: the entry keeps its place and everything else it holds.
      setString(*ours, "name", now.Name);
      setString(*ours, "ip", now.Address);
    } else {
      added.push_back(nbtTag{nbtCompound{{"name", nbtTag{now.Name}}, {"ip", nbtTag{now.Address}}}});
    }
  }
  entries.items.insert(entries.items.begin(), std::make_move_iterator(added.begin()),
                       std::make_move_iterator(added.end()));

  const std::string after = writeNamedBinaryTags(root);
  if (after != before)
    if (auto replaced = atomicWrite(file, after); !replaced) return fail(replaced.error());
  record.Written = std::move(written);
  record.Unreadable.clear();
  if (auto kept = writeJSON(recordFile, record); !kept) return fail(kept.error());
  return std::string();
}

}  // namespace kestro
