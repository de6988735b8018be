#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Blipcount developers
# The checks beyond scripts/test.sh that CI runs after it (.ci/run), in order, stopping at the
# first failure:
#   1. formatting: clang-format over every tracked C++ file, nothing to change
#   2. every test again under ThreadSanitizer
#   3. clang-tidy over every tracked source (our headers through its header filter), warnings as
#      errors
#   4. every fuzz target for a while on its corpus (FUZZ_SECONDS, 60 unless set)
# Each step prints how long it took. Run scripts/setup.sh (or scripts/test.sh) first.
#   scripts/check.sh                 all four
#   scripts/check.sh format tidy     only those (format, tsan, tidy, fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

step() {
  local name="$1"
  shift
  local started=$SECONDS
  echo "=== $name"
  "$@"
  echo "=== $name: passed in $((SECONDS - started)) s"
}

check_format() {
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
}

tsan_tests() {
  cmake --preset tsan
  cmake --build --preset tsan
  ctest --preset tsan
}

steps=("$@")
((${#steps[@]} > 0)) || steps=(format tsan tidy fuzz)
for name in "${steps[@]}"; do
  case "$name" in
    format) step "format" check_format ;;
    tsan) step "tests (tsan)" tsan_tests ;;
    tidy) step "clang-tidy" scripts/tidy.sh ;;
    fuzz) step "fuzz" scripts/fuzz.sh "${FUZZ_SECONDS:-60}" ;;
    *) echo "check: no step $name (format, tsan, tidy, fuzz)" >&2; exit 2 ;;
  esac
done
echo "=== all checks passed in $SECONDS s"
