#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages.txt that are not installed yet.
#
# Another package manager (apt, dpkg, the system's unattended upgrades) may hold the package
# locks for a while: apt-get waits for it, up to VARNE_LOCK_WAIT seconds in all (600), and then
# says who holds the lock instead of failing at once.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done < "${1:-$here/packages.txt}"
((${#missing[@]})) || exit 0

echo "installing: ${missing[*]}"
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
lock_wait=${VARNE_LOCK_WAIT:-600}
deadline=$((SECONDS + lock_wait))

# apt-get with its arguments, again while another package manager holds a lock it needs and the
# wait has time left; its messages are shown when it fails.
apt_get() {
  local out status told=""
  while :; do
    local left=$((deadline - SECONDS))
    ((left > 0)) || left=0
    # The dpkg locks wait by themselves (DPkg::Lock::Timeout); the lists' lock of an update
    # does not, so the loop asks again.
    status=0
    out=$("${sudo[@]}" env LC_ALL=C DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout="$left" "$@" 2>&1 >/dev/null) || status=$?
    ((status == 0)) && return 0
    local held
    held=$(grep -E 'Could not get lock|Unable to lock|Unable to acquire the dpkg frontend lock' <<<"$out" |
      head -n1 || true)
    if [[ -z "$held" ]]; then
      printf '%s\n' "$out" >&2
      return "$status"
    fi
    if ((SECONDS >= deadline)); then
      echo "Another package manager still holds the package lock after ${lock_wait} s:" >&2
      echo "  ${held#E: }" >&2
      echo "Run this again once it has finished (VARNE_LOCK_WAIT=SECONDS waits longer)." >&2
      exit 1
    fi
    if [[ -z "$told" ]]; then
      echo "waiting for another package manager to release its lock (at most ${lock_wait} s): ${held#E: }"
      told=1
    fi
    sleep 2
  done
}

apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
