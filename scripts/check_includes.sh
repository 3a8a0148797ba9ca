#!/usr/bin/env bash
# System interfaces (POSIX, GIO) belong to the platform layer and the window
# shell: fails, naming each place, when a source file elsewhere under src/
# includes <unistd.h>, <fcntl.h>, <spawn.h>, <sys/...> or <gio/...>.
# Usage: check_includes.sh [repository root]   (default: this repository)
set -uo pipefail
root=${1:-"$(dirname "$0")/.."}
if [[ ! -d "$root/src" ]]; then
  echo "check_includes: no src folder in $root" >&2
  exit 2
fi
cd "$root" || exit 2

# Both include forms, any blanks around '#' and 'include'.
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](unistd\.h|fcntl\.h|spawn\.h|sys/[^>"]*|gio/[^>"]*)[>"]'
found=$(grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' --include='*.cc' --include='*.in' \
          "$pattern" src | grep -vE '^src/(platform|host)/')
if [[ -n "$found" ]]; then
  echo "System headers outside src/platform/ and src/host/ (call the platform layer instead):"
  echo "$found"
  exit 1
fi
echo "check_includes: system headers stay in src/platform/ and src/host/"
