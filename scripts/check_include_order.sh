#!/usr/bin/env bash
# The native floors, lowest first: a source file under src/ includes our own
# headers only from its own folder or a lower floor. Fails, naming each
# file:line, on an include against the order, and on a folder the table does
# not place. Usage: check_include_order.sh [repository root]
set -uo pipefail
root=${1:-"$(dirname "$0")/.."}
if [[ ! -d "$root/src" ]]; then
  echo "check_include_order: no src folder in $root" >&2
  exit 2
fi
cd "$root" || exit 2

# Lowest first. The pure core; the Linux layer; the file helpers that need
# it; the subsystems in an order with no cycle; dispatch; the window shell;
# the entry point.
floors=(
  core
  platform
  file_helpers
  app_config
  app_update
  projects
  storage
  workspace_session
  workflow_package
  outputs
  output_download
  local_media
  ffmpeg
  timeline
  shell
  host
  main.cpp
)
declare -A rank
for i in "${!floors[@]}"; do rank[${floors[$i]}]=$i; done

failures=0
sources=(--include='*.cpp' --include='*.hpp' --include='*.h' --include='*.cc' --include='*.in')
# Every source file's floor (its first path part under src/) is placed in
# the table.
while IFS= read -r file; do
  top=${file#src/}
  top=${top%%/*}
  if [[ -z "${rank[$top]:-}" ]]; then
    echo "$file: src/$top is not placed in the floor table"
    failures=$((failures + 1))
  fi
done < <(find src -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.cc' -o -name '*.in' \) | sort)

# One pass over every source: the quoted includes that name a folder,
# "folder/...", as file:line:folder.
while IFS=: read -r file line folder; do
  top=${file#src/}
  top=${top%%/*}
  own=${rank[$top]:-}
  other=${rank[$folder]:-}
  # A folder not in the table is no part of src/ (a generated or test path).
  [[ -z "$own" || -z "$other" ]] && continue
  if (( other > own )); then
    echo "$file:$line: includes \"$folder/...\", a floor above $top"
    failures=$((failures + 1))
  fi
done < <(grep -rnE "${sources[@]}" '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z0-9_]+/' src |
           sed -E 's/^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([A-Za-z0-9_]+)\/.*/\1:\2:\3/' | sort)

if (( failures > 0 )); then
  echo "check_include_order: $failures include(s) against the floor order (lowest first: ${floors[*]})"
  exit 1
fi
echo "check_include_order: every include keeps to the floor order"
