#!/usr/bin/env bash
# Checks that every C++ source of the project is laid out as .clang-format
# says; prints the files that differ and fails when there are any.
#
#   scripts/check-format.sh          check
#   scripts/check-format.sh --fix    rewrite the files that differ
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || scripts/install-deps.sh

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if [[ "${1:-}" == "--fix" ]]; then
    clang-format -i "${sources[@]}"
    exit 0
fi
differing=()
for file in "${sources[@]}"; do
    if ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then differing+=("$file"); fi
done
if ((${#differing[@]} > 0)); then
    echo "not laid out as .clang-format says (scripts/check-format.sh --fix rewrites them):" >&2
    printf '  %s\n' "${differing[@]}" >&2
    exit 1
fi
echo "format: ${#sources[@]} files as .clang-format says"
