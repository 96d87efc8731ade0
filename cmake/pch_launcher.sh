#!/usr/bin/env bash
# Compiler launcher of the precompiled-header targets (cmake/precompiled_headers.cmake).
# Usage: pch_launcher.sh <source root> <launcher and compiler> <arguments>
# Runs the compile; for a header's .gch it then writes <gch>.sum, which ccache
# hashes in place of the .gch (pch_external_checksum). GCC does not write the
# same .gch twice, so the .gch itself would give each checkout its own hash and
# no compile that uses it would hit the cache of another checkout. The .sum is a
# hash of what the .gch is made of: the compiler, its arguments and the header's
# preprocessed text (which holds every header it reads), with the checkout's
# folder taken out of both.
set -euo pipefail
root="$1"
shift
"$@"

args=("$@")
gch=""
for ((i = 0; i < ${#args[@]}; i++)); do
  if [ "${args[i]}" = "-o" ] && [[ "${args[i + 1]:-}" == *.gch ]]; then
    gch="${args[i + 1]}"
  fi
done
[ -n "$gch" ] || exit 0
# Without the cache nobody reads the checksum; an older one must not outlive the .gch
# (a later cached build then hashes the .gch itself).
if [ "${CCACHE_DISABLE:-}" = 1 ]; then
  rm -f "$gch.sum"
  exit 0
fi

# The same command, preprocessing to standard output, without the dependency file.
preprocess=()
compiler=""
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    -o | -MT | -MF | -MQ) i=$((i + 1)) ;;
    # -pipe changes no output: the checksum leaves it out, as ccache does (CMakeLists.txt).
    -MD | -MMD | -pipe) ;;
    *) preprocess+=("${args[i]}") ;;
  esac
  case "${args[i]}" in
    *c++ | *g++ | *clang++) [ -n "$compiler" ] || compiler="${args[i]}" ;;
  esac
done
{
  [ -z "$compiler" ] || "$compiler" --version
  printf '%s\n' "${preprocess[@]}"
  "${preprocess[@]}" -E -o -
} | sed "s|$root||g" | sha256sum | cut -d' ' -f1 > "$gch.sum.tmp"
mv "$gch.sum.tmp" "$gch.sum"
