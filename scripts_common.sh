# Shared by run.sh and test.sh: install what is missing, then configure and build.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${DOCUMENTOSVEK_BUILD:-$here/build}"

# install_missing [LIST...]: the Debian packages of each list (deps.txt when none is named) that are
# not installed yet. A line "package command" skips the package when the command is on the PATH.
install_missing() {
  local lists=("$@") missing=()
  [ ${#lists[@]} -eq 0 ] && lists=("$here/deps.txt")
  local pkg cmd
  while read -r pkg cmd; do
    case "$pkg" in ''|'#'*) continue ;; esac
    [ -n "${cmd:-}" ] && command -v "$cmd" >/dev/null && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done < <(cat "${lists[@]}")
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

build_all() {
  local gen=()
  command -v ninja >/dev/null && gen=(-G Ninja)
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$build" -j "$(nproc)"
}
