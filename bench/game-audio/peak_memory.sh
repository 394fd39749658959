#!/usr/bin/env bash
# Peak memory of the game client over a headless run long enough for the song read-ahead cache to
# fill (ten levels ahead of the current one), against a server started as scripts/play starts it.
#
#   bench/game-audio/peak_memory.sh [BUILD_DIR] [SECONDS]     # defaults: build/default, 30
#   PEAK_HEAPTRACK=1 bench/game-audio/peak_memory.sh ...       # the heap's peak and who holds it
#
# Prints the client's peak resident memory (from /usr/bin/time -v), how many songs it had
# loaded by the end, and where the run's files are. Exits 1 when the run did not happen.
# With PEAK_HEAPTRACK=1 the client runs under heaptrack instead (its resident memory is then
# heaptrack's too, so no figure of it): the heap's peak and the largest holders at that moment.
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
if [ "${PEAK_HEAPTRACK:-0}" = 1 ]; then
  if ! command -v heaptrack >/dev/null; then
    echo "peak_memory: heaptrack is missing (Debian package 'heaptrack')" >&2
    exit 1
  fi
  cat >"$work/bin/app/tunequiz" <<EOF
#!/usr/bin/env bash
exec heaptrack -o "$work/heap" "$build/app/tunequiz" "\$@"
EOF
else
  cat >"$work/bin/app/tunequiz" <<EOF
#!/usr/bin/env bash
exec /usr/bin/time -v -o "$work/time.txt" "$build/app/tunequiz" "\$@"
EOF
fi
chmod +x "$work/bin/app/tunequiz"

set +e
env -u DISPLAY -u WAYLAND_DISPLAY TQ_BIN="$work/bin" TQ_PLAY_DIR="$work/play" TQ_QUIT_AFTER="$seconds" \
  scripts/play >"$work/play.log" 2>&1
code=$?
set -e
if [ "${PEAK_HEAPTRACK:-0}" = 1 ]; then
  heap=$(ls "$work"/heap.* 2>/dev/null | head -1)
  if [ -z "$heap" ]; then
    echo "peak_memory: the client did not run under heaptrack (exit $code); see $work/play.log" >&2
    exit 1
  fi
  heaptrack_print -f "$heap" -p 0 -a 0 -T 0 -l 0 -F "$work/peak-stacks.txt" --flamegraph-cost-type peak 2>/dev/null |
    grep -E '^peak heap memory consumption' || true
  echo "largest holders at the peak, by the innermost function of our code (stacks: $work/peak-stacks.txt):"
  awk '{ n = $NF; sub(/ [0-9]+$/, ""); k = split($0, f, ";"); who = f[k]
         for (i = k; i > 0; --i) if (f[i] ~ /^(engine::|[A-Z][A-Za-z]+::[A-Z])/) { who = f[i]; break }
         sub(/\(.*/, "", who); held[who] += n }
       END { for (w in held) printf "%10.2f MB  %s\n", held[w] / 1048576, w }' "$work/peak-stacks.txt" | sort -rn | head -15
  echo "run files: $work"
  exit 0
fi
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
