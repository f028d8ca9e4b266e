#include "fakes/https_fake.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace kestro {

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::filesystem::path makeTemporaryDirectory() {
  // Not a testFolder: its name holds Hangul, and the client hands the CA file's path to curl in
  // the system's narrow encoding, which on Windows cannot spell it. create_directory reports
  // whether it made the folder, so two fakes never share one.
  static std::atomic<unsigned> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto folder = std::filesystem::temp_directory_path() /
                  ("kestro-fake-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    if (std::filesystem::create_directory(folder)) return folder;
  }
  throw std::runtime_error("https fake: cannot make a temporary directory");
}

}  // namespace

// The library's server with the system's full queue of connections not yet accepted: its own
// listen() asks for five, and the TLS front opens one backend connection for every client
// connection, so sixteen clients connecting at once overflowed it and each dropped attempt
// waited a second to be tried again. Listening again on a listening socket sets the new length.
class fakeServer : public httplib::Server {
 public:
  void widenAcceptQueue() { ::listen(svr_sock_, SOMAXCONN); }
};

std::string fakeRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (sameIgnoringCase(key, name)) return value;
  return {};
}

httpsFake::httpsFake() : directory_(makeTemporaryDirectory()), caFile_(directory_ / "ca.pem") {
  ca_.writeCAFile(caFile_);
  auto server = std::make_unique<fakeServer>();
  fakeServer& listening = *server;
  server_ = std::move(server);
  // Enough workers for many clients holding keep-alive connections plus stalled answers.
  server_->new_task_queue = [] { return new httplib::ThreadPool(48); };
  // A kept connection closes after this long idle. Any close races with a client that sends its
  // next request at that moment, which then meets a reset and fails with a receive error that it
  // does not retry; with one second, a client slowed by a loaded machine met that race in whole
  // tests. Shutdown does not wait on it: the front goes first and closes every backend connection.
  server_->set_keep_alive_timeout(30);
  // Keep connections for as long as clients want them, so tests can see reuse.
  server_->set_keep_alive_max_count(1000);
  // The write timeout becomes the sockets' SO_SNDTIMEO, and the library hands a body to one
  // send call. On Linux that timeout only ends a send that makes no progress; on Windows it bounds
  // the whole call, so it is a deadline for the whole body: with the library's 5 seconds, a
  // 64 MiB body that took longer (through wine's TLS on a loaded machine) was cut off and the
  // client saw "Failure when receiving data from the peer", which no real server causes. Longer
  // than the client's own 55-second limit for a whole exchange, so a slow answer always meets the
  // client's timeout, never the fake's.
  server_->set_write_timeout(120, 0);
  // Headers and body leave as two TLS records; with Nagle's algorithm a small answer would wait
  // for the client's delayed acknowledgement, about 40 ms a request.
  server_->set_tcp_nodelay(true);

  auto answer = [this](const httplib::Request& in, httplib::Response& out) {
    fakeRequest request;
    request.method = in.method;
    request.host = in.get_header_value("Host");
    if (request.host.ends_with(":443")) request.host.resize(request.host.size() - 4);
    request.path = in.path;
    request.target = in.target;
    request.body = in.body;
    request.clientPort = in.remote_port;
    request.arrived = std::chrono::steady_clock::now();
    for (const auto& header : in.headers) request.headers.push_back(header);
    // The library would cut every answer to a requested Range by itself, whatever its status;
    // routes play servers that honour or ignore a Range, so they alone decide. The request is
    // the server's own object, handed to us as const.
    const_cast<httplib::Request&>(in).ranges.clear();

    fakeResponse response = dispatch(request);
    out.status = response.status;
    if (response.pieces.empty()) {
      out.body = std::move(response.body);
      for (const auto& [name, value] : response.headers) out.set_header(name, value);
      return;
    }
    std::string contentType = "application/octet-stream";
    for (const auto& [name, value] : response.headers) {
      if (sameIgnoringCase(name, "Content-Type"))
        contentType = value;
      else
        out.set_header(name, value);
    }
    auto paced = std::make_shared<fakeResponse>(std::move(response));
    out.set_content_provider(paced->body.size(), contentType,
                             [this, paced](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               // The library asks again from where a short write left off;
                               // every stretch leaves in the first call.
                               if (offset != 0) return false;
                               std::size_t sent = 0;
                               for (const auto& piece : paced->pieces) {
                                 pause(piece.pause);
                                 std::size_t bytes = std::min(piece.bytes, paced->body.size() - sent);
                                 if (bytes > 0 && !sink.write(paced->body.data() + sent, bytes)) return false;
                                 sent += bytes;
                               }
                               if (paced->cut) return false;  // the connection closes short
                               return sent == paced->body.size() ||
                                      sink.write(paced->body.data() + sent, paced->body.size() - sent);
                             });
  };
  // One catch-all handler per method; the fake does its own routing.
  server_->Get(".*", answer);
  server_->Post(".*", answer);
  server_->Put(".*", answer);
  server_->Patch(".*", answer);
  server_->Delete(".*", answer);
  server_->Options(".*", answer);

  int backendPort = server_->bind_to_any_port("127.0.0.1");
  if (backendPort <= 0) throw std::runtime_error("https fake: cannot bind a loopback port");
  plainPort_ = backendPort;
  listening.widenAcceptQueue();
  front_ = std::make_unique<tlsFront>(ca_.serverCertificateDER(), ca_.serverKeyDER(), backendPort);
  port_ = front_->port();
  // The socket already listens, so clients may connect before the accept loop runs.
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listenEnded_ = true;
  });
}

httpsFake::~httpsFake() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // stop() does nothing before the accept loop has begun, so wait for it to begin.
  while (!server_->is_running() && !listenEnded_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The front goes first: its relays hold connections to the HTTP server.
  front_.reset();
  server_->stop();
  thread_.join();
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

void httpsFake::route(const std::string& host, const std::string& path, handler answer,
                      const std::string& method) {
  std::lock_guard lock(mutex_);
  routes_[{host, path, method}] = std::move(answer);
}

void httpsFake::serve(const std::string& host, const std::string& path, fakeResponse response,
                      const std::string& method) {
  route(
      host, path, [response](const fakeRequest&) { return response; }, method);
}

void httpsFake::failFirst(const std::string& host, const std::string& path, int failures,
                          fakeResponse response, const std::string& method) {
  auto remaining = std::make_shared<std::atomic<int>>(failures);
  route(
      host, path,
      [remaining, response](const fakeRequest&) {
        if (remaining->fetch_sub(1) > 0) return fakeResponse{500, "fake failure", {}};
        return response;
      },
      method);
}

void httpsFake::sequence(const std::string& host, const std::string& path,
                         std::vector<fakeResponse> responses, const std::string& method) {
  auto answers = std::make_shared<std::vector<fakeResponse>>(std::move(responses));
  auto next = std::make_shared<std::atomic<std::size_t>>(0);
  route(
      host, path,
      [answers, next](const fakeRequest&) {
        std::size_t index = next->fetch_add(1);
        return (*answers)[std::min(index, answers->size() - 1)];
      },
      method);
}

void httpsFake::redirect(const std::string& host, const std::string& path, int status, std::string location,
                         const std::string& method) {
  serve(host, path, fakeResponse{status, "", {{"Location", std::move(location)}}}, method);
}

void httpsFake::stall(const std::string& host, const std::string& path, std::chrono::milliseconds delay,
                      fakeResponse response, const std::string& method) {
  route(
      host, path,
      [this, delay, response](const fakeRequest&) {
        pause(delay);
        return response;
      },
      method);
}

void httpsFake::slowDown(const std::string& host, const std::string& path, std::function<void()> wait,
                         const std::string& method) {
  std::lock_guard lock(mutex_);
  auto& answer = routes_.at({host, path, method});
  answer = [wait = std::move(wait), earlier = std::move(answer)](const fakeRequest& request) {
    wait();
    return earlier(request);
  };
}

int httpsFake::calls(const std::string& host, const std::string& path, const std::string& method) const {
  std::lock_guard lock(mutex_);
  auto found = calls_.find({host, path, method});
  return found == calls_.end() ? 0 : found->second;
}

std::vector<fakeRequest> httpsFake::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

httpSettings httpsFake::settings() const {
  httpSettings settings;
  for (const auto& host : fakeHostNames())
    settings.connectTo[host + ":443"] = "127.0.0.1:" + std::to_string(port_);
  settings.caFile = caFile_;
  return settings;
}

fakeResponse httpsFake::dispatch(const fakeRequest& request) {
  handler answer;
  {
    std::lock_guard lock(mutex_);
    routeKey key{request.host, request.path, request.method};
    ++calls_[key];
    received_.push_back(request);
    if (auto found = routes_.find(key); found != routes_.end()) answer = found->second;
    if (answer) ++answering_;
  }
  // Answer outside the lock: a stalled route must not hold up the others.
  if (!answer)
    return fakeResponse{404, "no fake route for " + request.method + " " + request.host + request.path, {}};
  struct answered {
    httpsFake& fake;
    ~answered() {
      std::lock_guard lock(fake.mutex_);
      --fake.answering_;
      fake.wake_.notify_all();
    }
  } done{*this};
  return answer(request);
}

void httpsFake::waitForAnswers() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return answering_ == 0; });
}

void httpsFake::pause(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, delay, [this] { return stopping_; });
}

}  // namespace kestro
