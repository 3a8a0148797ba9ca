#!/usr/bin/env bash
# The include check must pass a tree that keeps system headers in the
# platform layer and the window shell, and fail each planted include
# elsewhere, naming it.
set -uo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check_includes.sh"
source "$(dirname "$0")/planted_tree.sh"

clean_tree() {  # tree
  plant "$1" src/platform/files.cpp '#include <unistd.h>'
  plant "$1" src/platform/files.hpp '#include <sys/stat.h>'
  plant "$1" src/host/asset_server.cpp '#include <sys/socket.h>'
  plant "$1" src/host/gtk/host.cpp '#include <gio/gio.h>'
  plant "$1" src/core/text.cpp '#include <string>'
  plant "$1" src/core/text.cpp '// <unistd.h> is named in a comment only'
  plant "$1" src/core/text.cpp '#include "platform/files.hpp"'
  plant "$1" src/projects/items.cpp '#include <system_error>'
}

expect_clean_tree

cases=(
  'src/core/atomic_write.cpp|#include <unistd.h>'
  'src/projects/staged_file.hpp|  #  include <sys/stat.h>'
  'src/shell/invoke.cpp|#include "fcntl.h"'
  'src/app_config/openers.cpp|#include <gio/gio.h>'
  'src/shell/restart.cpp|#include <spawn.h>'
  'src/workspace_session/read.cpp|#include<sys/types.h>'
  'src/platformer/a.cpp|#include <unistd.h>'
  'src/core/build_settings.hpp.in|#include <sys/random.h>'
)
for entry in "${cases[@]}"; do
  expect_planted "${entry%%|*}" "${entry#*|}" "${entry%%|*}"
done

if [[ $failures -ne 0 ]]; then
  echo "$failures include check case(s) failed"
  exit 1
fi
echo "include check: clean tree passed, ${#cases[@]} planted includes refused"
