# Sourced by the build scripts: timed_step NAME COMMAND... runs one step and prints its wall
# time as it ends, whether it passed or failed, so that a slow step shows at once.
timed_step() {
    local name=$1
    shift
    local start=$SECONDS status=0
    "$@" || status=$?
    local took=$((SECONDS - start)) outcome=""
    [ "$status" -eq 0 ] || outcome=", failed with status $status"
    printf '== %s: %dm%02ds%s\n' "$name" $((took / 60)) $((took % 60)) "$outcome"
    return "$status"
}
