// Renders one timeline through the `render_timeline` command, as the page
// reaches it (dispatcher, runtime, progress channel), and prints the time it
// took in milliseconds. The settings and the user folders come from the
// environment the script prepares.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "projects/workflow_file_roots.hpp"
#include "shell/invoke.hpp"
#include "shell/runtime.hpp"

namespace {

// The render's progress is not timed; the channel only has to accept it.
class DiscardingChannels : public zuvi::shell::ChannelSink {
 public:
  void send(std::uint64_t, std::string) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <workflow .zvw> <timeline .json>\n", argv[0]);
    return 2;
  }
  std::ifstream timeline_file(argv[2]);
  const std::string timeline_text{std::istreambuf_iterator<char>(timeline_file), {}};
  const nlohmann::json body = {{"timeline", nlohmann::json::parse(timeline_text)},
                               {"workflowPath", argv[1]},
                               {"outputDir", nullptr},
                               {"onProgress", "__CHANNEL__:1"}};

  DiscardingChannels channels;
  zuvi::projects::WorkflowFileRoots roots;
  zuvi::shell::Runtime runtime;
  zuvi::shell::AppServices services{channels, roots, runtime,
                                    [](const std::string&) -> std::expected<void, std::string> { return {}; }};

  auto promise = std::make_shared<std::promise<zuvi::CommandOutcome>>();
  auto answer = promise->get_future();
  const auto start = std::chrono::steady_clock::now();
  zuvi::shell::invoke_handler({"render_timeline", body.dump(), false, {}}, services,
                              [promise](zuvi::CommandOutcome outcome) { promise->set_value(std::move(outcome)); });
  const auto outcome = answer.get();
  const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!outcome) {
    std::fprintf(stderr, "the render failed: %s\n", outcome.error().c_str());
    return 1;
  }
  std::printf("%.1f %s\n", elapsed, nlohmann::json::parse(outcome->data)["output"]["path"].get<std::string>().c_str());
  return 0;
}
