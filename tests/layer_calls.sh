#!/usr/bin/env bash
# Calls run one way: a piece of the product (platform, an engine library, a layer of the modules,
# the start-up) may take a symbol only from itself and the pieces below it. Reads each piece's
# compiled objects and names every symbol a piece takes from a piece it may not call.
#
# usage: layer_calls.sh <pieces file> [nm] [c++filt]
# The pieces file has one line per piece: name | pieces it sees directly | objects (':').
set -euo pipefail
pieces=$1
NM=${2:-nm}
CXXFILT=${3:-c++filt}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# piece <TAB> symbol, for the symbols each piece defines and those it leaves undefined.
while IFS='|' read -r name below objs; do
    [[ -n $name ]] || continue
    printf '%s\t%s\n' "$name" "$below" >>"$work/below"
    IFS=: read -r -a all <<<"$objs"
    # A target's objects may list its precompiled header beside the object files.
    files=()
    for f in "${all[@]}"; do
        [[ $f == *.o ]] && files+=("$f")
    done
    if ((${#files[@]} == 0)); then
        echo "layer_calls: $name has no compiled objects" >&2
        exit 2
    fi
    for f in "${files[@]}"; do
        if [[ ! -f $f ]]; then
            echo "layer_calls: $f is missing: build first" >&2
            exit 2
        fi
    done
    # Only symbols other objects can link to: a file's local ones are its own.
    "$NM" -P --defined-only "${files[@]}" 2>/dev/null |
        awk -v p="$name" 'NF >= 2 && $1 !~ /:$/ && $2 ~ /^[A-TV-Zu]$/ { print p "\t" $1 }' >>"$work/defined"
    "$NM" -P --undefined-only "${files[@]}" 2>/dev/null |
        awk -v p="$name" 'NF >= 2 && $1 !~ /:$/ { print p "\t" $1 }' >>"$work/undefined"
done <"$pieces"

# Every undefined symbol defined by a piece that is neither the piece itself nor below it.
awk -F'\t' -v OFS='\t' '
    FILENAME == ARGV[1] { n = split($2, b, " "); nb[$1] = n; for (i = 1; i <= n; i++) sees[$1, i] = b[i]; next }
    FILENAME == ARGV[2] { owners[$2] = ($2 in owners) ? owners[$2] " " $1 : $1; has[$1, $2] = 1; next }
    function reach(p, q,    i) {
        if (p == q || q == "platform") return 1
        if ((p, q) in memo) return memo[p, q]
        memo[p, q] = 0
        for (i = 1; i <= nb[p]; i++) if (reach(sees[p, i], q)) { memo[p, q] = 1; break }
        return memo[p, q]
    }
    {
        p = $1; s = $2
        if (!(s in owners) || (p, s) in done) next
        done[p, s] = 1
        n = split(owners[s], o, " ")
        above = ""
        for (i = 1; i <= n; i++) {
            if (reach(p, o[i])) next
            if (above == "") above = o[i]
        }
        print p, above, s
    }' "$work/below" "$work/defined" "$work/undefined" | sort -u >"$work/up"

if [[ ! -s $work/up ]]; then
    echo "layer_calls: no piece takes a symbol from a piece above it"
    exit 0
fi
cut -f3 "$work/up" | "$CXXFILT" >"$work/names"
# Layers by their folder, engine libraries as such.
paste "$work/up" "$work/names" | awk -F'\t' '
    function nome(p) { if (sub(/^modules_/, "", p) || p == "platform" || p == "app") return p; return p " library" }
    { printf "%s -> %s: %s\n", nome($1), nome($2), $4 }'
echo "layer_calls: $(wc -l <"$work/up") symbols taken from a piece above" >&2
exit 1
