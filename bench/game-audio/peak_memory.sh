#!/usr/bin/env bash
# Peak memory of the game client over a headless run long enough for the song read-ahead cache to
# fill (ten levels ahead of the current one), against a server started as scripts/play starts it.
#
#   bench/game-audio/peak_memory.sh [BUILD_DIR] [SECONDS]     # defaults: build/default, 30
#
# Prints the client's peak resident memory (from /usr/bin/time -v), how many songs it had
# loaded by the end, and where the run's files are. Exits 1 when the run did not happen.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
build=$(cd "${1:-build/default}" && pwd)
seconds=${2:-30}
for prog in tunequiz tunequiz-server; do
  if [ ! -x "$build/app/$prog" ]; then
    echo "peak_memory: '$prog' is not built in $build/app" >&2
    exit 1
  fi
done
if [ ! -x /usr/bin/time ]; then
  echo "peak_memory: /usr/bin/time is missing (Debian package 'time')" >&2
  exit 1
fi

work=$(mktemp -d /tmp/tq-peak-memory-XXXXXX)
# scripts/play runs the programs it finds under $TQ_BIN/app: the client goes through time(1).
mkdir -p "$work/bin/app"
ln -s "$build/app/tunequiz-server" "$work/bin/app/tunequiz-server"
cat >"$work/bin/app/tunequiz" <<EOF
#!/usr/bin/env bash
exec /usr/bin/time -v -o "$work/time.txt" "$build/app/tunequiz" "\$@"
EOF
chmod +x "$work/bin/app/tunequiz"

set +e
env -u DISPLAY -u WAYLAND_DISPLAY TQ_BIN="$work/bin" TQ_PLAY_DIR="$work/play" TQ_QUIT_AFTER="$seconds" \
  scripts/play >"$work/play.log" 2>&1
code=$?
set -e
if [ ! -s "$work/time.txt" ]; then
  echo "peak_memory: the client did not run (exit $code); see $work/play.log" >&2
  exit 1
fi
peak_kb=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/time.txt")
songs=$(cat "$work"/play/client/*.log 2>/dev/null | grep -c '音乐加载完成' || true)
awk -v kb="$peak_kb" -v s="$seconds" -v c="$code" \
  'BEGIN { printf "client peak resident memory: %d kB (%.1f MB), %s s of game time, exit %d\n", kb, kb / 1024, s, c }'
echo "songs loaded: $songs (the current level and up to ten read ahead)"
echo "run files: $work"
