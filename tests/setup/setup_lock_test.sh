#!/usr/bin/env bash
# scripts/setup against a stand-in package manager (apt-get, dpkg-query, sudo, npm and node first on PATH): it waits
# while another install holds the lock, two setups started together both succeed and install once, a
# failure other than the lock is not waited on, and the wait has a limit.
set -euo pipefail
setup="$(cd "$(dirname "$0")/../.." && pwd)/scripts/setup"
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
mkdir "$fake/bin"
cat >"$fake/bin/dpkg-query" <<'SH'
#!/usr/bin/env bash
# Every package counts as installed once the stand-in install has run.
[ -e "$FAKE/installed" ] && printf 'install ok installed' && exit 0
exit 1
SH
cat >"$fake/bin/apt-get" <<'SH'
#!/usr/bin/env bash
echo "$*" >>"$FAKE/calls"
if [ -e "$FAKE/held" ]; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
if [ -e "$FAKE/broken" ]; then
  echo "E: Unable to locate package cmake" >&2
  exit 100
fi
[ "$1" = install ] && sleep 1 && touch "$FAKE/installed"
exit 0
SH
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$fake/bin/sudo"
# npm and node stand in too, so the report's npm packages are never fetched here.
printf '#!/usr/bin/env bash\necho "npm $*" >>"$FAKE/npm-calls"\n' >"$fake/bin/npm"
printf '#!/usr/bin/env bash\nexit 1\n' >"$fake/bin/node"
chmod +x "$fake/bin/"*
export FAKE="$fake" PATH="$fake/bin:$PATH"
fail() { echo "FAIL: $*" >&2; exit 1; }

# 1. Another install holds the lock for 4 s while two setups start together.
touch "$fake/held"
"$setup" 2>"$fake/err1" & a=$!
"$setup" 2>"$fake/err2" & b=$!
sleep 4
rm "$fake/held"
wait "$a" || fail "first setup failed: $(cat "$fake/err1")"
wait "$b" || fail "second setup failed: $(cat "$fake/err2")"
[ -e "$fake/installed" ] || fail "nothing was installed"
installs=$(grep -c '^install' "$fake/calls" || true)
[ "$installs" -eq 1 ] || fail "the packages were installed $installs times, expected once"
grep -q "waiting" "$fake/err1" "$fake/err2" || fail "no setup said it was waiting"

# 2. A failure that is not the lock ends the setup at once with apt-get's status.
rm -f "$fake/installed" "$fake/calls"
touch "$fake/broken"
status=0
timeout 20 "$setup" 2>"$fake/err" || status=$?
[ "$status" -eq 100 ] || fail "a broken install gave status $status, expected 100"
grep -q "Unable to locate package" "$fake/err" || fail "apt-get's message was not shown"
[ "$(wc -l <"$fake/calls")" -eq 1 ] || fail "a failure other than the lock was retried"
rm "$fake/broken"

# 3. A lock that is never released: the setup gives up after its limit.
touch "$fake/held"
status=0
CONSOL1D_SETUP_WAIT=3 timeout 30 "$setup" 2>"$fake/err" || status=$?
[ "$status" -eq 100 ] || fail "a lock held for ever gave status $status, expected 100"
grep -q "giving up" "$fake/err" || fail "no message on giving up"
echo "setup lock tests passed"
