#!/bin/sh
# Builds the libFuzzer targets for the network message decoder with clang (not part of `make test`): one for the
# host side (packets from clients), one for the client side (packets from the server).
# Usage: tools/fuzz/build.sh [output-dir]; then run e.g.
#   build/fuzz/net_host_fuzz -runs=1000000 build/fuzz/host-corpus
#   build/fuzz/net_client_fuzz -runs=1000000 build/fuzz/client-corpus
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/fuzz}
mkdir -p "$out/obj" "$out/host-corpus" "$out/client-corpus"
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
for target in host client; do
    name=$(echo "$target" | sed 's/^./\U&/')
    $cxx $flags -fsanitize=fuzzer "$root/tools/fuzz/Net${name}Fuzz.cpp" $objs \
        $(pkg-config --libs libenet icu-uc icu-i18n) -lpthread -o "$out/net_${target}_fuzz"
    echo "built $out/net_${target}_fuzz"
done
