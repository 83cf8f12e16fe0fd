#!/usr/bin/env bash
# The test command: installs what is missing, builds the three builds (native, sanitize,
# win32) and runs every suite: native unit tests, the same under ASan + UBSan, short fuzz
# runs, and the Windows tests under Wine in a virtual display. Ends with one line
# "N passed, N failed, N skipped".
#   KVR_FUZZ_SECONDS  seconds per fuzz target (default 30)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"

bash scripts/install-deps.sh || { echo "dependency installation failed"; echo "0 passed, 1 failed, 0 skipped"; exit 1; }
mkdir -p build/logs
passed=0; failed=0; skipped=0

# count_ctest LOG BUILD_DIR: adds the counts of one ctest run's summary line. A test that did
# not run (skipped by the test itself, or switched off) counts as skipped, with its reason
# printed beside it: the message the test gave, as its output in ctest's log holds it.
count_ctest() {
  local line total bad skips
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1)
  if [ -z "$line" ]; then
    echo "  no test summary in $1"; failed=$((failed + 1)); return
  fi
  bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
  skips=$(grep -cE '^\s+[0-9]+ - .* \((Skipped|Disabled)\)$' "$1")
  passed=$((passed + total - bad - skips)); failed=$((failed + bad)); skipped=$((skipped + skips))
  echo "  $line"
  grep -E '^\s+[0-9]+ - .* \((Skipped|Disabled)\)$' "$1" | sed -E 's/^\s+[0-9]+ - (.*) \((Skipped|Disabled)\)$/\1 \2/' |
    while read -r name kind; do
      if [ "$kind" = Disabled ]; then
        echo "  skipped: $name (switched off in its source)"
      else
        echo "  skipped: $name: $(skip_reason "$2" "$name")"
      fi
    done
}

# skip_reason BUILD_DIR TEST: the first line of the message that TEST gave GTEST_SKIP.
skip_reason() {
  awk -v t="$2" '
    $0 ~ "^[0-9]+/[0-9]+ Test: " && $3 == t { inside = 1; next }
    inside && /<end of output>/ { exit }
    inside && found { print; exit }
    inside && /: Skipped$/ { found = 1 }
  ' "$1/Testing/Temporary/LastTest.log" 2>/dev/null | grep . || echo "no reason given"
}

for preset in native sanitize win32; do
  echo "== build $preset"
  if ! configure_and_build "$preset" "build/logs/build-$preset.log"; then
    tail -n 40 "build/logs/build-$preset.log"
    echo "build $preset failed"; failed=$((failed + 1))
  fi
done

echo "== native unit tests"
ctest --test-dir build/native -j2 --output-on-failure --timeout 300 >build/logs/ctest-native.log 2>&1
grep -E '\*\*\*|^\s+[0-9]+ - .*\(' build/logs/ctest-native.log | grep -v -E '\((Skipped|Disabled)\)' | head -n 40
count_ctest build/logs/ctest-native.log build/native

echo "== unit tests under ASan + UBSan"
ctest --test-dir build/sanitize -j2 --output-on-failure --timeout 600 >build/logs/ctest-sanitize.log 2>&1
grep -E '\*\*\*|^\s+[0-9]+ - .*\(' build/logs/ctest-sanitize.log | grep -v -E '\((Skipped|Disabled)\)' | head -n 40
count_ctest build/logs/ctest-sanitize.log build/sanitize

echo "== fuzz targets, ${KVR_FUZZ_SECONDS:-30} s each"
if [ ! -s build/sanitize/fuzz-targets.txt ]; then
  echo "  no fuzz targets listed in build/sanitize/fuzz-targets.txt"; failed=$((failed + 1))
else
  while read -r target; do
    [ -n "$target" ] || continue
    corpus=build/sanitize/fuzz-corpus/$target; mkdir -p "$corpus"
    seeds=tests/fuzz/corpus/$target; [ -d "$seeds" ] || seeds=
    if build/sanitize/fuzz/$target -max_total_time="${KVR_FUZZ_SECONDS:-30}" -rss_limit_mb=2048 \
         -print_final_stats=0 "$corpus" $seeds >"build/logs/fuzz-$target.log" 2>&1; then
      echo "  $target: ok ($(grep -Eo '^#[0-9]+' "build/logs/fuzz-$target.log" | tail -n 1 | tr -d '#') inputs)"
      passed=$((passed + 1))
    else
      echo "  $target: FAILED (build/logs/fuzz-$target.log)"; tail -n 30 "build/logs/fuzz-$target.log"
      failed=$((failed + 1))
    fi
  done < build/sanitize/fuzz-targets.txt
fi

echo "== Windows tests under Wine"
xvfb-run -a -s "$xvfb_screen" scripts/wine-session.sh "$root/build/win32/wineprefix" \
  ctest --test-dir build/win32 -j2 --output-on-failure --timeout 600 >build/logs/ctest-win32.log 2>&1
grep -E '\*\*\*|^\s+[0-9]+ - .*\(' build/logs/ctest-win32.log | grep -v -E '\((Skipped|Disabled)\)' | head -n 40
count_ctest build/logs/ctest-win32.log build/win32

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
