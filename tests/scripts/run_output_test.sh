#!/usr/bin/env bash
# scripts/run on a fresh clone installs and builds before it starts the launcher; whatever the
# installer and the build print must stay off standard output, which belongs to the launcher
# (its first line is the base URL with --no-browser). The installer, cmake and the launcher are
# stand-ins here, so the check costs no build.
set -euo pipefail
source_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/clone/scripts" "$work/clone/build/release" "$work/bin"
cp "$source_root/scripts/run" "$work/clone/scripts/run"
cat >"$work/clone/scripts/bootstrap" <<'STUB'
#!/bin/sh
echo "bootstrap: installing chromium"
echo "Setting up chromium ..."
STUB
cat >"$work/bin/cmake" <<'STUB'
#!/bin/sh
echo "-- Configuring done"
echo "[1/2] Building CXX object"
STUB
cat >"$work/clone/build/release/kestro-launcher" <<'STUB'
#!/bin/sh
echo "http://127.0.0.1:45678"
echo "arguments: $*"
STUB
chmod +x "$work/clone/scripts/run" "$work/clone/scripts/bootstrap" "$work/bin/cmake" \
  "$work/clone/build/release/kestro-launcher"

output="$(PATH="$work/bin:$PATH" "$work/clone/scripts/run" --no-browser --port 0 2>"$work/stderr")"
expected="http://127.0.0.1:45678
arguments: --no-browser --port 0"
if [[ "$output" != "$expected" ]]; then
  echo "scripts/run's standard output is not the launcher's alone:" >&2
  printf '%s\n' "$output" >&2
  exit 1
fi
if ! grep -q "Configuring done" "$work/stderr" || ! grep -q "installing chromium" "$work/stderr"; then
  echo "the build's and the installer's output went missing instead of to standard error" >&2
  exit 1
fi
echo "scripts/run: standard output is the launcher's alone"
