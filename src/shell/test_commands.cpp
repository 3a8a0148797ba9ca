// Commands that exist only in builds with test hooks, for the tests and the
// benchmarks that drive the real window. This is their one table: a build
// without hooks compiles none of it.
#ifdef ZUVI_TEST_HOOKS

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/os_error.hpp"
#include "core/propagate.hpp"
#include "shell/command_args.hpp"
#include "shell/command_table.hpp"
#include "core/command_reply.hpp"
#include "ffmpeg/commands.hpp"
#include "shell/test_hooks.hpp"
#include "timeline/commands.hpp"

namespace zuvi::shell {

namespace {

using namespace args;
using enum CommandMode;

// The body comes back unchanged: raw bytes as bytes, JSON as JSON.
CommandOutcome echo_body(Invocation& invocation) {
  if (invocation.raw_body) {
    auto bytes = core::read_all(*take_raw_body(invocation));
    if (!bytes) return std::unexpected("The body broke off: " + core::os_error_text(bytes.error()));
    return CommandReply::bytes(std::move(*bytes));
  }
  if (invocation.body.empty()) return reply_none();
  if (auto parsed = core::json_read::parse_compact(invocation.body); !parsed) {
    return std::unexpected(std::move(parsed.error()));
  }
  return CommandReply::json(invocation.body);
}

CommandOutcome test_echo(CommandContext& ctx) { return echo_body(ctx.invocation); }

// `size` raw bytes, byte i being (i * 7 + 3) mod 256: a large raw reply to
// JSON arguments, as a file's bytes are.
CommandOutcome test_bytes(CommandContext&, std::uint32_t size) {
  std::string bytes(size, '\0');
  for (std::uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 255);
  return CommandReply::bytes(std::move(bytes));
}

// The same from a task, through a blocking job.
CommandOutcome test_async_echo(CommandContext& ctx) {
  return ctx.run_blocking([&ctx] { return echo_body(ctx.invocation); });
}

// The body of `url` as a JSON string, fetched in a blocking job that watches
// the command's stop token. `cancelWith` "ffmpegDownload" or "timelineRender"
// first registers the command where that cancel command reaches it.
CommandOutcome test_fetch(CommandContext& ctx, std::string url, std::optional<std::string> cancel_with) {
  const auto fetch = [&] {
    return ctx.run_blocking([&](std::stop_token stop) -> CommandOutcome {
      ZUVI_TRY(body, test_hooks::fetch_text(url, std::move(stop)));
      return reply_string(*body);
    });
  };
  if (cancel_with == "ffmpegDownload") {
    const auto registration = ffmpeg::ffmpeg_download_task().try_register(ctx.stop_source());
    if (!registration) return std::unexpected(std::string("A download is already running."));
    return fetch();
  }
  if (cancel_with == "timelineRender") {
    auto& state = timeline::timeline_render_state();
    const auto render = state.try_begin(state.claim(), ctx.stop_source());
    if (!render) return std::unexpected(std::string("A render is already running."));
    return fetch();
  }
  return fetch();
}

// Answers whether its claim was taken on another thread than the one the
// body runs on: the dispatching thread, before the task.
CommandOutcome test_claim(CommandContext&, const test_hooks::TestClaim& claim) {
  return CommandReply::json(claim.taken_on != std::this_thread::get_id() ? "true" : "false");
}

// Sends `count` numbered messages from the blocking pool, the way a long
// command reports progress, then answers the count.
CommandOutcome test_channel_burst(CommandContext&, ProgressChannel channel, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) channel.send_json(std::to_string(i));
  return CommandReply::json(std::to_string(count));
}

CommandOutcome test_dialog_answers(CommandContext&, std::vector<std::string> answers) {
  test_hooks::queue_dialog_answers(std::move(answers));
  return reply_none();
}

CommandOutcome test_dialogs_shown(CommandContext&) { return CommandReply::json(test_hooks::dialogs_shown()); }

CommandOutcome test_replies_released_off_main_loop(CommandContext&) {
  return CommandReply::json(std::to_string(test_hooks::replies_released_off_main_loop()));
}

// Counts the reply of this call itself, which is held while it runs.
CommandOutcome test_replies_held(CommandContext&) {
  return CommandReply::json(std::to_string(test_hooks::replies_held()));
}

// The start-up benchmark learns when the page first painted.
CommandOutcome bench_first_paint(CommandContext&, std::optional<double> epoch_ms) {
  if (std::getenv("ZUVI_BENCH_STARTUP") != nullptr) {
    std::printf("first-paint-ns %lld\n", static_cast<long long>(epoch_ms.value_or(0) * 1e6));
    std::fflush(stdout);
  }
  return reply_none();
}

constexpr std::string_view kAlone = "";

constexpr CommandRow kTestRows[] = {
    {"__bench_first_paint", sync, kAlone, &run_row<bench_first_paint, OptF64<"epochMs">>},
    {"__test_async_echo", async, kAlone, &run_row<test_async_echo>},
    {"__test_bytes", sync, kAlone, &run_row<test_bytes, U32<"size">>},
    {"__test_claim", async, kAlone, claimed_row<test_claim, AtDispatch<&test_hooks::take_test_claim>>},
    {"__test_channel_burst", async, kAlone,
     &run_row<test_channel_burst, Channel<"onProgress">, U32<"count">>},
    {"__test_dialog_answers", sync, kAlone, &run_row<test_dialog_answers, JsonList<"answers">>},
    {"__test_dialogs_shown", sync, kAlone, &run_row<test_dialogs_shown>},
    {"__test_echo", sync, kAlone, &run_row<test_echo>},
    {"__test_fetch", async, kAlone, &run_row<test_fetch, Text<"url">, OptText<"cancelWith">>},
    {"__test_replies_held", sync, kAlone, &run_row<test_replies_held>},
    {"__test_replies_released_off_main_loop", sync, kAlone, &run_row<test_replies_released_off_main_loop>},
};

}  // namespace

std::span<const CommandRow> test_rows() { return kTestRows; }

}  // namespace zuvi::shell

#endif
