#pragma once

// The argument kinds of the command table. Each kind names its key in the
// type (`Text<"sourcePath">`) and reads its value from the invocation with
// the refusal texts of the dispatcher; `run_row` reads a row's kinds in
// order, stops at the first refusal and hands the values to the row's body.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/command_error.hpp"
#include "core/json_read.hpp"
#include "core/command_reply.hpp"
#include "core/propagate.hpp"
#include "projects/commands.hpp"
#include "shell/command_context.hpp"
#include "shell/command_table.hpp"
#include "shell/request_types.hpp"
#include "storage/commands.hpp"
#include "timeline/commands.hpp"
#include "workflow_package/commands.hpp"

namespace zuvi::shell::args {

using core::json_read::Json;
using core::json_read::Read;

Read<std::vector<std::string>> read_text_list(const Json& value);
Read<std::vector<std::string>> read_json_text_list(const Json& value);

template <std::size_t N>
struct Key {
  char text[N]{};
  constexpr Key(const char (&literal)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = literal[i];
  }
  [[nodiscard]] constexpr std::string_view view() const { return {text, N - 1}; }
};

// Reads a keyed argument that must be present and not null.
template <class T, class Reader>
CommandResult<T> read_required(CommandContext& ctx, std::string_view key, Reader&& reader);

// Reads a keyed argument for which a missing key or null means "none".
template <class T, class Reader>
CommandResult<std::optional<T>> read_optional(CommandContext& ctx, std::string_view key, Reader&& reader);

CommandResult<ProgressChannel> read_channel(CommandContext& ctx, std::string_view key);
CommandResult<std::optional<ProgressChannel>> read_optional_channel(CommandContext& ctx, std::string_view key);

// A keyed argument that must be present and not null, read by `Reader` (a
// function answering `Read<T>`); the kind's type is that T.
template <Key K, auto Reader>
struct Required {
  using type = typename std::invoke_result_t<decltype(Reader), const Json&>::value_type;
  static CommandResult<type> read(CommandContext& ctx) { return read_required<type>(ctx, K.view(), Reader); }
};

template <Key K>
using Text = Required<K, &core::json_read::read_text>;
template <Key K>
using ResourceId = Required<K, &core::json_read::read_u32>;
template <Key K>
using ImportFiles = Required<K, &projects::deserialize_project_import_files>;
template <Key K>
using Timeline = Required<K, &timeline::deserialize_render_timeline_request>;
template <Key K>
using MediaCacheRequest = Required<K, &timeline::deserialize_timeline_media_cache_request>;

// A record read like `Required`, except that a member the page gave twice is
// refused ("duplicate field `cacheDir`") instead of silently keeping the last.
template <Key K, auto Reader>
struct RequiredRecord {
  using type = typename std::invoke_result_t<decltype(Reader), const Json&>::value_type;
  static CommandResult<type> read(CommandContext& ctx) {
    return read_required<type>(ctx, K.view(), [&ctx](const Json& value) -> Read<type> {
      if (const auto repeated = ctx.args.repeated_member(value)) {
        return std::unexpected(core::json_read::duplicate_field(*repeated));
      }
      return Reader(value);
    });
  }
};

template <Key K>
using StorageUpdate = RequiredRecord<K, &storage::deserialize_storage_settings_update>;

template <Key K>
using U32 = Required<K, &core::json_read::read_u32>;
template <Key K>
using U64 = Required<K, &core::json_read::read_u64>;

// A keyed argument for which a missing key or null means "none", read by
// `Reader` (a function answering `Read<T>`).
template <Key K, auto Reader>
struct Optional {
  using value_type = typename std::invoke_result_t<decltype(Reader), const Json&>::value_type;
  using type = std::optional<value_type>;
  static CommandResult<type> read(CommandContext& ctx) { return read_optional<value_type>(ctx, K.view(), Reader); }
};

template <Key K>
using OptText = Optional<K, &core::json_read::read_text>;
template <Key K>
using OptBool = Optional<K, &core::json_read::read_bool>;
template <Key K>
using OptI32 = Optional<K, &core::json_read::read_i32>;
template <Key K>
using OptF64 = Optional<K, &core::json_read::read_f64>;
template <Key K>
using OptDialogFilters = Optional<K, &deserialize_dialog_filters>;
template <Key K>
using OptTextList = Optional<K, &read_text_list>;
// Any JSON value, as compact JSON text; none when missing or null.
template <Key K>
using OptJson = Optional<K, &core::json_read::read_json_text>;
// A list of any JSON values, each as compact JSON text.
template <Key K>
using JsonList = Required<K, &read_json_text_list>;

template <Key K>
using TextList = Required<K, &read_text_list>;

template <Key K>
struct Channel {
  using type = ProgressChannel;
  static CommandResult<type> read(CommandContext& ctx) { return read_channel(ctx, K.view()); }
};

template <Key K>
struct OptChannel {
  using type = std::optional<ProgressChannel>;
  static CommandResult<type> read(CommandContext& ctx) { return read_optional_channel(ctx, K.view()); }
};

// The process services a body takes, handed from the call's context; never
// refused, so they may stand anywhere in a row.
struct Roots {
  using type = std::reference_wrapper<projects::WorkflowFileRoots>;
  static CommandResult<type> read(CommandContext& ctx) { return std::ref(ctx.services.workflow_roots); }
};

struct AllowAsset {
  using type = decltype(AppServices::allow_asset_file);
  static CommandResult<type> read(CommandContext& ctx) { return ctx.services.allow_asset_file; }
};

struct Updater {
  using type = std::reference_wrapper<const app_update::UpdaterAccess>;
  static CommandResult<type> read(CommandContext& ctx) { return std::cref(ctx.services.updater); }
};

// The raw body of a file import with its destination in the request header
// "x-workflow-import" (a JSON array of the workflow path and the file name).
struct WorkflowImportBody {
  using type = workflow_package::WorkflowBytesImport;
  static CommandResult<type> read(CommandContext& ctx);
};

// The raw body of an output write with its workflow path and file name in
// the request header "x-workflow-output", in the form of "x-workflow-import".
inline constexpr std::string_view workflow_output_header = "x-workflow-output";

struct WorkflowOutputBody {
  using type = workflow_package::WorkflowBytesImport;
  static CommandResult<type> read(CommandContext& ctx);
};

// One dropped file of a project import sent as a raw body, its target and
// name in the request header "x-project-import" (a JSON array of the
// target's id and the file name); the page sends the header escaped as it
// does "x-workflow-import".
inline constexpr std::string_view project_import_header = "x-project-import";

struct ProjectFileBody {
  using type = projects::ProjectBytesImport;
  static CommandResult<type> read(CommandContext& ctx);
};

// A kind taken when its command is dispatched, not read from the arguments:
// `Take` (a function of nothing) runs on the dispatching thread before the
// body's task is queued, and the body gets what it answered, which the
// invocation holds until the command has ended. Only a row made with
// `claimed_row` takes it; the other readers refuse it at compile time.
template <auto Take>
struct AtDispatch {
  using value_type = std::invoke_result_t<decltype(Take)>;
  using type = std::reference_wrapper<value_type>;
  static DispatchClaim take() { return DispatchClaim::of<value_type>(Take()); }
  static CommandResult<type> read(CommandContext& ctx) {
    if (value_type* claim = ctx.invocation.claim.template get<value_type>()) return std::ref(*claim);
    // The body was reached without its row's dispatch step.
    return std::unexpected(CommandError(std::string(ctx.command()) + " was not dispatched through its row."));
  }
};

template <class Kind>
concept TakenAtDispatch = requires { Kind::take(); };

namespace detail {

template <class... Kinds>
CommandResult<std::tuple<typename Kinds::type...>> read_kinds(CommandContext& ctx) {
  std::tuple<std::optional<typename Kinds::type>...> values;
  std::optional<CommandError> failure;
  const auto read_one = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
    using Kind = std::tuple_element_t<I, std::tuple<Kinds...>>;
    auto value = Kind::read(ctx);
    if (!value) {
      failure.emplace(std::move(value.error()));
      return false;
    }
    std::get<I>(values).emplace(std::move(*value));
    return true;
  };
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (void)(read_one(std::integral_constant<std::size_t, I>{}) && ...);
  }(std::index_sequence_for<Kinds...>{});
  if (failure) return std::unexpected(std::move(*failure));
  return std::apply([](auto&... value) { return std::tuple<typename Kinds::type...>(std::move(*value)...); }, values);
}

template <auto Body, class... Kinds>
CommandOutcome run_kinds(CommandContext& ctx) {
  ZUVI_TRY(values, read_kinds<Kinds...>(ctx));
  return std::apply(
      [&](auto&... value) -> CommandOutcome {
        if constexpr (std::is_invocable_v<decltype(Body), CommandContext&, typename Kinds::type&&...>) {
          return Body(ctx, std::move(value)...);
        } else {
          return to_outcome(Body(std::move(value)...));
        }
      },
      *values);
}

template <class... Kinds>
DispatchClaim take_at_dispatch() {
  static_assert((int{TakenAtDispatch<Kinds>} + ...) == 1, "a row takes one kind at dispatch");
  DispatchClaim claim;
  (
      [&] {
        if constexpr (TakenAtDispatch<Kinds>) claim = Kinds::take();
      }(),
      ...);
  return claim;
}

}  // namespace detail

// Reads the kinds in order; the first refusal ends the reading. Every table
// of commands (the application's, the built-ins, the test rows) reads its
// arguments through this, so all answer argument faults in one grammar.
template <class... Kinds>
CommandResult<std::tuple<typename Kinds::type...>> read_arguments(CommandContext& ctx) {
  static_assert(!(TakenAtDispatch<Kinds> || ...), "a kind taken at dispatch needs its row made with claimed_row");
  return detail::read_kinds<Kinds...>(ctx);
}

// Reads the kinds in order and, when all were read, calls Body(ctx,
// values...), or Body(values...) for a body that needs nothing of the call
// (its result then answers as `to_outcome` writes it).
template <auto Body, class... Kinds>
CommandOutcome run_row(CommandContext& ctx) {
  static_assert(!(TakenAtDispatch<Kinds> || ...), "a kind taken at dispatch needs its row made with claimed_row");
  return detail::run_kinds<Body, Kinds...>(ctx);
}

// The steps of a row with a kind taken at dispatch (`AtDispatch`): the
// dispatcher takes it, then the body's task reads the kinds as `run_row`
// does.
template <auto Body, class... Kinds>
inline constexpr RowRun claimed_row{&detail::run_kinds<Body, Kinds...>, &detail::take_at_dispatch<Kinds...>};

// ---------------------------------------------------------------------------

template <class T, class Reader>
CommandResult<T> read_required(CommandContext& ctx, std::string_view key, Reader&& reader) {
  const auto found = ctx.args.find(key);
  const std::string_view command = ctx.command();
  using Kind = ArgumentSource::Lookup::Kind;
  switch (found.kind) {
    case Kind::missing:
      return std::unexpected(invalid_args(
          key, command, "command " + std::string(command) + " missing required key " + std::string(key)));
    case Kind::raw_body:
      return std::unexpected(invalid_args(key, command,
                                          "command " + std::string(command) + " expected a value for key " +
                                              std::string(key) + " but the IPC call used a bytes payload"));
    case Kind::unreadable_body: return std::unexpected(invalid_args(key, command, found.error));
    case Kind::value: break;
  }
  Read<T> value = reader(*found.value);
  if (!value) return std::unexpected(invalid_args(key, command, value.error()));
  return std::move(*value);
}

template <class T, class Reader>
CommandResult<std::optional<T>> read_optional(CommandContext& ctx, std::string_view key, Reader&& reader) {
  const auto found = ctx.args.find(key);
  using Kind = ArgumentSource::Lookup::Kind;
  if (found.kind == Kind::missing || (found.kind == Kind::value && found.value->is_null())) {
    return std::optional<T>{};
  }
  ZUVI_TRY(value, read_required<T>(ctx, key, std::forward<Reader>(reader)));
  return std::optional<T>(std::move(*value));
}

}  // namespace zuvi::shell::args
