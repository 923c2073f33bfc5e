#!/usr/bin/env bash
# The data kit over a home folder the player has been using: a copy of the tests' sample home
# is run through the kit again (nothing to make, nothing touched), then changed as a player
# and an older data kit change it, and the kit, made to build, must keep every file of the
# player's byte for byte, make what is missing, renew what an older kit wrote and nobody
# changed, and say what it kept in its own log.
#   datakit_home_test.sh <datakit> <data folder> <sample home>
set -uo pipefail
KIT=$(readlink -f "$1")
DATA=$(readlink -f "$2")
SAMPLE=$(readlink -f "$3")
WORK=$(mktemp -d /tmp/datakit_home_XXXXXX)
trap 'rm -rf "$WORK"' EXIT
fail() {
    echo "FAIL: $*"
    echo "---- datakit.log"
    tail -n 40 "$HOME_DIR/datakit.log" 2>/dev/null
    exit 1
}
# Every file of the home but the kit's log, with its checksum.
sums() { (cd "$1" && find . -type f ! -name datakit.log -print0 | sort -z | xargs -0 sha1sum); }

HOME_DIR="$WORK/home"
cp -a "$SAMPLE" "$HOME_DIR" || fail "no sample home"
[ -f "$HOME_DIR/datakit.stamp" ] || fail "the sample home has no stamp"
sums "$HOME_DIR" >"$WORK/before"

# Nothing to make: every file stays as it is (the sample's are those this kit made).
"$KIT" "$DATA" "$HOME_DIR" || fail "the kit failed on its own home"
sums "$HOME_DIR" >"$WORK/after"
cmp -s "$WORK/before" "$WORK/after" || fail "a run with nothing to make changed: $(diff "$WORK/before" "$WORK/after" | head -5)"
grep -q "^up to date" "$HOME_DIR/datakit.log" || fail "the log does not say it was up to date"
[ ! -e "$HOME_DIR/.datakit-build" ] || fail "a build folder was left"

# The player's work: a painted car, a changed sample setup and preferences, files of the
# player's own (options, a setup, a season, a replay, an export).
H=$HOME_DIR
printf 'painted' >>"$H/cars/jessup.car"
printf 'x' >>"$H/TRACKS/CRESTON/default.st1"
echo "WINDOWED" >"$H/ve.ini"
head -c 311 /dev/urandom >"$H/options.cfg"
echo "my setup" >"$H/TRACKS/CRESTON/mine.stg"
echo "season" >"$H/SEASONS/ROOKIE.SEA"
echo "replay" >"$H/REPLAYS/mine.rpl"
echo "standings" >"$H/EXPORTS/mine.stn"
# Gone: the kit makes it again.
rm "$H/credits.txt" "$H/LAYOUT/mainmenu.lyt"
# What an older kit wrote (its stamp says so) and nobody changed: renewed.
echo "older" >"$H/CV1997.CAL"
python3 - "$H" <<'EOF' || fail "could not stamp the older file"
import hashlib, re, sys
home = sys.argv[1]
data = open(home + "/CV1997.CAL", "rb").read()
mark = "file %s %d CV1997.CAL" % (hashlib.blake2b(data, digest_size=16).hexdigest(), len(data))
path = home + "/datakit.stamp"
text = open(path).read()
text, n = re.subn(r"^file \S+ \d+ CV1997\.CAL$", mark, text, flags=re.M)
# Made from other sources: the kit builds.
text = re.sub(r"^inputs .*$", "inputs 0", text, flags=re.M)
open(path, "w").write(text)
sys.exit(0 if n == 1 else 1)
EOF
PLAYER=(cars/jessup.car TRACKS/CRESTON/default.st1 ve.ini options.cfg TRACKS/CRESTON/mine.stg
        SEASONS/ROOKIE.SEA REPLAYS/mine.rpl EXPORTS/mine.stn)
(cd "$H" && sha1sum "${PLAYER[@]}") >"$WORK/player"

"$KIT" "$DATA" "$H" || fail "the kit failed"
(cd "$H" && sha1sum -c --quiet "$WORK/player") || fail "a file of the player's was changed"
for f in credits.txt LAYOUT/mainmenu.lyt CV1997.CAL; do
    cmp -s "$SAMPLE/$f" "$H/$f" || fail "$f was not made again as the sample has it"
done
# Every other file as it was.
sums "$H" | grep -v -e ' ./datakit.stamp$' -e ' ./CV1997.CAL$' >"$WORK/after"
grep -v -e ' ./datakit.stamp$' -e ' ./CV1997.CAL$' "$WORK/before" >"$WORK/expect"
for f in "${PLAYER[@]}"; do
    grep -v " ./$f\$" "$WORK/after" >"$WORK/a" && mv "$WORK/a" "$WORK/after"
    grep -v " ./$f\$" "$WORK/expect" >"$WORK/e" && mv "$WORK/e" "$WORK/expect"
done
cmp -s "$WORK/expect" "$WORK/after" || fail "other files changed: $(diff "$WORK/expect" "$WORK/after" | head -5)"
for f in cars/jessup.car TRACKS/CRESTON/default.st1 ve.ini; do
    grep -qxF "kept as the player left it: $f" "$H/datakit.log" || fail "the log does not name $f as kept"
done
grep -q "^2 files made, 1 renewed, " "$H/datakit.log" ||
    fail "the log's count: $(tail -n 1 "$H/datakit.log")"
[ ! -e "$H/.datakit-build" ] || fail "a build folder was left"

# And again with nothing to make: nothing changes, the player's files included.
sums "$H" >"$WORK/before"
"$KIT" "$DATA" "$H" || fail "the kit failed the second time"
sums "$H" >"$WORK/after"
cmp -s "$WORK/before" "$WORK/after" || fail "the second run changed: $(diff "$WORK/before" "$WORK/after" | head -5)"

# A home another copy holds (the game's own lock on the folder) is refused, untouched.
flock -n "$H" bash -c '"$0" "$1" "$2"; echo $? >"$3"' "$KIT" "$DATA" "$H" "$WORK/rc" 2>"$WORK/err"
[ "$(cat "$WORK/rc")" = 3 ] || fail "a held home gave status $(cat "$WORK/rc"), not 3"
grep -q "is running in the home folder" "$WORK/err" || fail "no word of why: $(cat "$WORK/err")"
sums "$H" >"$WORK/held"
cmp -s "$WORK/after" "$WORK/held" || fail "the held home was changed"
echo "PASS"
