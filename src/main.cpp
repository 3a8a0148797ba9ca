// Process start-up: builds the application context on a thread of its own,
// then hands the main thread to the window shell's event loop.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>

#include "app_config/app_context.hpp"
#include "app_config/launch_options.hpp"
#include "ffmpeg/ffmpeg_location.hpp"
#include "host/gtk/host.hpp"

namespace zuvi::shell {

namespace {

constexpr std::size_t context_thread_stack = 8u * 1024u * 1024u;

[[noreturn]] void fatal(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::exit(1);
}

struct ContextJob {
  app_config::AssetTable assets;
  std::optional<app_config::AppContext> context;
};

void* build_context_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  pthread_setname_np(pthread_self(), "app-context");
  try {
    job->context.emplace(app_config::build_app_context_shim(job->assets));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "the generated application context panicked during creation: %s\n", error.what());
    std::exit(101);
  } catch (...) {
    std::fprintf(stderr, "the generated application context panicked during creation\n");
    std::exit(101);
  }
  return nullptr;
}

app_config::AppContext build_context_on_own_thread(app_config::AssetTable assets) {
  ContextJob job{assets, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, context_thread_stack);
  pthread_t thread{};
  const int error = pthread_create(&thread, &attributes, build_context_thread, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  pthread_join(thread, nullptr);
  return std::move(*job.context);
}

// The body of the FFmpeg preparation thread: its answer, found or not, is
// dropped; what lasts is what the lookup did on disk.
void require_ffmpeg_thread() { (void)ffmpeg::require_ffmpeg(); }

// Resolving FFmpeg once, off the main thread: unless a usable own path is
// stored, that looks up the managed copy soon after start, so the first
// render or status request finds the answer's groundwork on disk. Nobody
// waits for it or reads its answer.
void setup_app() {
  try {
    std::thread(require_ffmpeg_thread).detach();
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
}

}  // namespace

int run(int argc, char** argv) {
  const auto launch = app_config::parse_launch_options(std::span<char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
  if (!launch) {
    std::fprintf(stderr, "%s\n", launch.error().c_str());
    return 2;
  }
  host::HostOptions options;
  options.automation = launch->automation;

  if (!host::init_toolkit(&argc, &argv)) fatal("error while running ZUVI Studio desktop app: cannot open a display");
  app_config::AppContext context = build_context_on_own_thread(app_config::embedded_front_end());
  return host::run_host(std::move(context), options, setup_app);
}

}  // namespace zuvi::shell

int main(int argc, char** argv) { return zuvi::shell::run(argc, argv); }
