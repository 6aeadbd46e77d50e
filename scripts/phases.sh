# Times the steps of a run, for CI's table of where its time goes; sourced by
# scripts/dev, scripts/debian13 and .ci/run.
#
#   phase NAME COMMAND...   runs COMMAND; where OSTRIVAN_PHASES names a file,
#                           notes there when NAME began and how long it took
#   print_phases FILE TITLE prints FILE's steps as a table; a step that began
#                           and never ended is shown as failed, or as the
#                           word that a line "WORD<tab>NAME" gives it

phase() {
    local name=$1 started=$SECONDS
    shift
    echo "=== $name"
    if [ -n "${OSTRIVAN_PHASES:-}" ]; then printf 'began\t%s\n' "$name" >> "$OSTRIVAN_PHASES"; fi
    "$@"
    if [ -n "${OSTRIVAN_PHASES:-}" ]; then printf '%s\t%s\n' "$((SECONDS - started))" "$name" >> "$OSTRIVAN_PHASES"; fi
}

print_phases() {
    [ -f "$1" ] || return 0
    awk -F '\t' -v title="$2" '
        $1 == "began" { if (!($2 in took)) { order[++n] = $2 }; took[$2] = "failed"; next }
        { took[$2] = $1 ~ /^[0-9]+$/ ? $1 " s" : $1 }
        END {
            for (i = 1; i <= n; i++) {
                printf "  %-12s %-38s %9s\n", (i == 1 ? title : ""), order[i], took[order[i]]
            }
        }' "$1"
}
