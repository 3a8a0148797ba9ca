#!/usr/bin/env bash
# The include-order check must pass a tree whose includes keep to the floors,
# and fail each planted include against them (and a folder it cannot place),
# naming the file and line.
set -uo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check_include_order.sh"
source "$(dirname "$0")/planted_tree.sh"

clean_tree() {  # tree
  plant "$1" src/core/text.cpp '#include "core/text.hpp"'
  plant "$1" src/core/text.cpp '#include <string>'
  plant "$1" src/platform/files.cpp '#include "core/os_error.hpp"'
  plant "$1" src/platform/random.cpp '#include "platform/random.hpp"'
  plant "$1" src/file_helpers/atomic_write.cpp '#include "platform/files.hpp"'
  plant "$1" src/projects/items.cpp '#include "file_helpers/atomic_write.hpp"'
  plant "$1" src/storage/settings.cpp '#include "projects/items.hpp"'
  plant "$1" src/timeline/commands.cpp '  #  include "ffmpeg/commands.hpp"'
  plant "$1" src/timeline/commands.cpp '// #include "shell/invoke.hpp" named in a comment only'
  plant "$1" src/shell/command_table.cpp '#include "timeline/commands.hpp"'
  plant "$1" src/shell/command_table.cpp '#include "build_settings.hpp"'
  plant "$1" src/host/gtk/host.cpp '#include "shell/invoke.hpp"'
  plant "$1" src/host/gtk/host.cpp '#include "host/asset_server.hpp"'
  plant "$1" src/main.cpp '#include "host/gtk/host.hpp"'
  plant "$1" src/app_config/build_settings.hpp.in '#include <string_view>'
}

expect_clean_tree

# file|planted line|the place the refusal must name
cases=(
  'src/core/gzip.cpp|#include "platform/files.hpp"|src/core/gzip.cpp:1'
  'src/core/text.cpp|#include "file_helpers/atomic_write.hpp"|src/core/text.cpp:3'
  'src/platform/random.cpp|#include "file_helpers/atomic_write.hpp"|src/platform/random.cpp:2'
  'src/file_helpers/gzip.cpp|#include "projects/items.hpp"|src/file_helpers/gzip.cpp:1'
  'src/projects/items.cpp|  # include "shell/reply_types.hpp"|src/projects/items.cpp:2'
  'src/outputs/lookup.hpp|#include "timeline/commands.hpp"|src/outputs/lookup.hpp:1'
  'src/ffmpeg/probe.cpp|#include"timeline/media_cache.hpp"|src/ffmpeg/probe.cpp:1'
  'src/storage/settings.cpp|#include "local_media/media_cache.hpp"|src/storage/settings.cpp:2'
  'src/shell/invoke.cpp|#include "host/asset_server.hpp"|src/shell/invoke.cpp:1'
  'src/host/gtk/window.cpp|#include "main.hpp"|'
  'src/newfloor/thing.cpp|#include "core/text.hpp"|src/newfloor/thing.cpp'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file line place <<<"$entry"
  # An empty place: a name that is no folder of src/ is not a floor, and
  # there is nothing to refuse.
  expect_planted "$file" "$line" "$place"
done

if [[ $failures -ne 0 ]]; then
  echo "$failures include order case(s) failed"
  exit 1
fi
echo "include order check: every case held"
