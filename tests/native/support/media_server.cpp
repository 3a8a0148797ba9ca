#include "support/media_server.hpp"

#include <httplib.h>

#include <stdexcept>

namespace zuvi::test {

struct MediaServer::State {
  std::mutex mutex;
  std::condition_variable stopping_changed;
  bool stopping = false;
  std::map<std::string, MediaResponse> routes;
  std::map<std::string, int> hits;

  // Waits `delay`, or less when the server stops; false when it stopped.
  bool wait(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    return !stopping_changed.wait_for(lock, delay, [&] { return stopping; });
  }
  void wait_for_stop() {
    std::unique_lock lock(mutex);
    stopping_changed.wait(lock, [&] { return stopping; });
  }
};

MediaResponse MediaResponse::body(std::string bytes, std::string content_type) {
  MediaResponse response;
  if (!content_type.empty()) response.headers.emplace_back("Content-Type", std::move(content_type));
  response.pieces.push_back(std::move(bytes));
  return response;
}

MediaResponse MediaResponse::redirect(const std::string& location, int status) {
  MediaResponse response;
  response.status = status;
  response.headers.emplace_back("Location", location);
  return response;
}

MediaResponse MediaResponse::status_only(int status) {
  MediaResponse response;
  response.status = status;
  response.pieces.push_back("status page");
  response.headers.emplace_back("Content-Type", "text/plain");
  return response;
}

MediaServer::MediaServer() : state_(std::make_shared<State>()), server_(std::make_unique<httplib::Server>()) {
  server_->Get(".*", [state = state_](const httplib::Request& request, httplib::Response& response) {
    MediaResponse answer;
    {
      std::lock_guard lock(state->mutex);
      ++state->hits[request.path];
      const auto found = state->routes.find(request.path);
      if (found == state->routes.end()) {
        response.status = 404;
        return;
      }
      answer = found->second;
    }
    response.status = answer.status;
    std::size_t length = 0;
    for (const std::string& piece : answer.pieces) length += piece.size();
    const auto provide = [state, answer](std::size_t piece_index, httplib::DataSink& sink) {
      if (piece_index < answer.pieces.size()) {
        if (piece_index > 0 && !state->wait(answer.piece_delay)) return false;
        const std::string& piece = answer.pieces[piece_index];
        if (!piece.empty()) sink.write(piece.data(), piece.size());
        return true;
      }
      if (answer.stall) {
        state->wait_for_stop();
        return false;
      }
      sink.done();
      return true;
    };
    auto next = std::make_shared<std::size_t>(0);
    bool typed = false;
    for (const auto& header : answer.headers) typed = typed || header.first == "Content-Type";
    // A whole body without a type of its own would be sent as text/plain.
    if (answer.send_length && answer.pieces.size() <= 1 && !answer.stall && (typed || length == 0)) {
      response.set_content(answer.pieces.empty() ? std::string() : answer.pieces.front(), "");
    } else if (answer.send_length) {
      // A stalling body promises one byte more than it ever sends.
      response.set_content_provider(length + (answer.stall ? 1 : 0), "",
                                    [provide, next](std::size_t, std::size_t, httplib::DataSink& sink) {
                                      return provide((*next)++, sink);
                                    });
    } else {
      response.set_chunked_content_provider(
          "", [provide, next](std::size_t, httplib::DataSink& sink) { return provide((*next)++, sink); });
    }
    response.headers.erase("Content-Type");
    for (const auto& [name, value] : answer.headers) response.headers.emplace(name, value);
  });
  // One request per connection: a connection the client keeps for reuse
  // would hold a server thread until its idle time-out, and the server's
  // stop with it.
  server_->set_keep_alive_max_count(1);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("no loopback port");
  // Bound and listening already: connections wait until the loop accepts them.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop that comes before the loop runs is ignored and would leave it
  // accepting for good, so the server is handed out only once it runs.
  while (!server_->is_running()) std::this_thread::yield();
}

MediaServer::~MediaServer() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->stopping_changed.notify_all();
  server_->stop();
  thread_.join();
}

void MediaServer::route(const std::string& path, MediaResponse response) {
  std::lock_guard lock(state_->mutex);
  state_->routes[path] = std::move(response);
}

std::string MediaServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int MediaServer::hits(const std::string& path) const {
  std::lock_guard lock(state_->mutex);
  const auto found = state_->hits.find(path);
  return found == state_->hits.end() ? 0 : found->second;
}

int MediaServer::total_hits() const {
  std::lock_guard lock(state_->mutex);
  int total = 0;
  for (const auto& [path, count] : state_->hits) total += count;
  return total;
}

}  // namespace zuvi::test
