#!/usr/bin/env bash
# Builds what is missing and starts ZUVI Studio: the application alone, in a
# build folder of its own, without the test seams that scripts/test.sh
# compiles in.
#
# Without ZUVI_API_BASE it starts the local stand-in of the cloud service and
# points the application at it, the update check and the FFmpeg download
# included (ZUVI_UPDATE_BASE and ZUVI_FFMPEG_BASE, unless they are set). The
# stand-in keeps its accounts and tokens under the user's state folder, so a
# sign-in survives a restart, and serves the machine's own ffmpeg as the
# managed FFmpeg download, made once into the user's cache folder; the
# application build is configured with that file's digest and the stand-in's
# certificate, so the download is checked and installed as it would be from
# the service.
#
# A start with nothing to build is kept short: the stand-in starts while the
# dependencies and the build are checked, and the steps in between start no
# other process.
set -euo pipefail
script_dir=${BASH_SOURCE[0]%/*}
[[ "$script_dir" == "${BASH_SOURCE[0]}" ]] && script_dir=.
cd "$script_dir/.."
root=$PWD
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$root"

build_dir=${ZUVI_APP_BUILD_DIR:-build-app}
# What the stand-in decides of the build (the package's digest, the
# certificate), as the build was last configured with it.
settings_stamp=$build_dir/.zuvi-run-settings
cloud_pid=""
listen_file=""
cleanup() {
  if [[ -n "$cloud_pid" ]]; then kill "$cloud_pid" 2>/dev/null || true; fi
  if [[ -n "$listen_file" ]]; then rm -f "$listen_file"; fi
}
trap cleanup EXIT

start_stand_in() {
  local state_dir="${XDG_STATE_HOME:-$HOME/.local/state}/zuvi-studio/fake-cloud"
  local cache_dir="${XDG_CACHE_HOME:-$HOME/.cache}/zuvi-studio/fake-cloud"
  mkdir -p "$state_dir"
  listen_file="$state_dir/listening.$$"
  node tests/fake-cloud/server.mjs --port 0 --https --state-dir "$state_dir" --cache-dir "$cache_dir" > "$listen_file" &
  cloud_pid=$!
}

# Sets the variable `out` to the member `name` (a text or a whole number) of
# a piece of the stand-in's listening line, the first one when the name
# repeats: the line is compact JSON written by our own server.
listening_member() {  # out text name
  local -n out=$1
  out=""
  if [[ $2 =~ \"$3\":\"([^\"]*)\" ]]; then
    out=${BASH_REMATCH[1]}
  elif [[ $2 =~ \"$3\":([0-9]+) ]]; then
    out=${BASH_REMATCH[1]}
  fi
}

use_stand_in=false
[[ -z "${ZUVI_API_BASE:-}" && -f tests/fake-cloud/server.mjs ]] && use_stand_in=true
# The stand-in needs only Node, so it starts before the dependencies are
# checked when Node is there already.
if [[ $use_stand_in == true ]] && command -v node >/dev/null; then start_stand_in; fi
bash scripts/deps.sh
if [[ $use_stand_in == true && -z "$cloud_pid" ]]; then start_stand_in; fi

# An application that is configured already builds while the stand-in starts.
built=false
if [[ -f "$build_dir/build.ninja" ]]; then
  ninja --quiet -C "$build_dir" zuvi-studio
  built=true
fi

# The package's digest and the extra certificate are kept in the build's
# cache, so a build configured for the stand-in would keep checking another
# deployment's download against the stand-in's digest: they are always given,
# and dropped back to the project's defaults when the stand-in does not
# decide them.
build_settings=(-UZUVI_FFMPEG_SHA256 -UZUVI_EXTRA_CA_FILE)
if [[ -n "$cloud_pid" ]]; then
  line=""
  while [[ -z "$line" ]]; do
    if ! kill -0 "$cloud_pid" 2>/dev/null; then
      echo "The local cloud service did not start." >&2
      exit 1
    fi
    # Only a whole line: the server writes it at once, ending with a newline.
    read -r line < "$listen_file" || line=""
    [[ -n "$line" ]] || sleep 0.02
  done
  listening_member port "$line" port
  listening_member https_base "${line#*\"https\":}" url
  listening_member ca_file "${line#*\"https\":}" caFile
  listening_member ffmpeg_sha256 "${line#*\"ffmpeg\":}" sha256

  api_base="http://127.0.0.1:$port"
  export ZUVI_API_BASE="$api_base"
  export ZUVI_UPDATE_BASE="${ZUVI_UPDATE_BASE:-$api_base}"
  if [[ -z "${ZUVI_FFMPEG_BASE:-}" ]]; then
    export ZUVI_FFMPEG_BASE="$https_base"
    build_settings=(-DZUVI_FFMPEG_SHA256="$ffmpeg_sha256" -DZUVI_EXTRA_CA_FILE="$ca_file")
  fi
fi

# Configures on the first run, and again when the settings wanted differ
# from what the build was configured with.
wanted="${build_settings[*]}"
stamped=""
[[ -f "$settings_stamp" ]] && read -r stamped < "$settings_stamp"
if [[ ! -f "$build_dir/build.ninja" || "$stamped" != "$wanted" ]]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZUVI_TEST_HOOKS=OFF -DZUVI_BUILD_TESTS=OFF "${build_settings[@]}"
  echo "$wanted" > "$settings_stamp"
  built=false
fi
if [[ $built == false ]]; then
  cmake --build "$build_dir" --target zuvi-studio
fi

if [[ -n "$cloud_pid" ]]; then
  echo "Local cloud service: $ZUVI_API_BASE"
  echo "Sign in with the demo account: demo@zuvi.studio / zuvi-demo"
fi

# GTK keeps its own settings (a file dialog's size and folder) through the
# desktop session's bus. Without one (a bare X server, a remote shell) they
# cannot be kept anyway, and every file dialog would complain about it on the
# terminal: they are then kept in memory for the run.
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" && ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" && -z "${GSETTINGS_BACKEND:-}" ]]; then
  export GSETTINGS_BACKEND=memory
fi
"$build_dir/zuvi-studio" "$@"
