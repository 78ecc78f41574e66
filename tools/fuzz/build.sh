#!/bin/sh
# Builds the libFuzzer target for the network message decoder with clang (not part of `make test`).
# Usage: tools/fuzz/build.sh [output-dir]; then run e.g. `build/fuzz/net_message_fuzz -runs=1000000 build/fuzz/corpus`.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/fuzz}
mkdir -p "$out/obj" "$out/corpus"
cxx=${CXX_FUZZ:-clang++}
flags="-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -I$root/src -DSHATTERBOX_VERSION=\"fuzz\""
objs=""
# Newest header in the compiled folders: any object older than it is rebuilt (no dependency tracking here).
newest=$(find "$root/src/platform" -name '*.h' -newer "$out/obj/.stamp" 2>/dev/null | head -n 1 || true)
[ -f "$out/obj/.stamp" ] || newest=all
[ -n "$newest" ] && rm -f "$out"/obj/*.o
touch "$out/obj/.stamp"
for src in $(find "$root/src/platform/core" "$root/src/platform/scene" "$root/src/platform/content" \
                  "$root/src/platform/net" -name '*.cpp' | sort); do
    obj="$out/obj/$(echo "$src" | sed "s|$root/||; s|/|_|g").o"
    if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then
        $cxx $flags -c "$src" -o "$obj"
    fi
    objs="$objs $obj"
done
$cxx $flags -fsanitize=fuzzer "$root/tools/fuzz/NetMessageFuzz.cpp" $objs \
    $(pkg-config --libs libenet icu-uc icu-i18n) -lpthread -o "$out/net_message_fuzz"
echo "built $out/net_message_fuzz"
