#!/usr/bin/env bash
# deps.sh [--check] GROUP...: makes sure the Debian packages of the groups in
# packages.txt are installed. When they all are, it does nothing at all (no
# apt-get, no network). Otherwise, as root it installs the missing ones with
# apt-get; as another user, or with --check, it prints the command that
# installs them and fails.
# deps.sh --hint GROUP...: prints the command that installs the groups'
# packages, installed or not (for a script that finds a tool missing from
# PATH whatever dpkg says).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list=$here/packages.txt

check_only=0
hint_only=0
case ${1:-} in
  --check) check_only=1; shift ;;
  --hint) hint_only=1; shift ;;
esac
[ $# -gt 0 ] || { echo "usage: deps.sh [--check|--hint] GROUP..." >&2; exit 2; }

wanted=()
for group in "$@"; do
  line=$(grep -E "^$group:" "$list" || true)
  [ -n "$line" ] || { echo "deps.sh: no group '$group' in $list" >&2; exit 2; }
  read -r -a pkgs <<<"${line#*:}"
  wanted+=("${pkgs[@]}")
done

# install_lines PACKAGE...: the commands that install them, from "Install
# them with:" on; a package of another processor (wine32:i386) needs that
# architecture known to dpkg first (a hint always says so: it may be read
# on another machine).
install_lines() {
  local arches=() pkg arch
  for pkg in "$@"; do
    case $pkg in
      *:*)
        arch=${pkg##*:}
        if [ "$hint_only" = 0 ]; then
          [ "$arch" = "$(dpkg --print-architecture)" ] && continue
          dpkg --print-foreign-architectures | grep -qx "$arch" && continue
        fi
        case " ${arches[*]-} " in *" $arch "*) ;; *) arches+=("$arch") ;; esac ;;
    esac
  done
  echo "Install them with:"
  for arch in "${arches[@]}"; do echo "  sudo dpkg --add-architecture $arch"; done
  [ ${#arches[@]} -eq 0 ] || echo "  sudo apt-get update"
  echo "  sudo apt-get install --no-install-recommends $*"
}

if [ "$hint_only" = 1 ]; then
  install_lines "${wanted[@]}"
  exit 0
fi

if ! command -v dpkg-query >/dev/null; then
  echo "deps.sh: not a Debian system; make sure these are installed: ${wanted[*]}" >&2
  exit 0
fi

missing=()
for pkg in "${wanted[@]}"; do
  case " ${missing[*]-} " in *" $pkg "*) continue ;; esac
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# A package of another processor (wine32:i386) needs that architecture
# known to dpkg before apt-get can see it.
arches=()
for pkg in "${missing[@]}"; do
  case $pkg in
    *:*)
      arch=${pkg##*:}
      [ "$arch" = "$(dpkg --print-architecture)" ] && continue
      dpkg --print-foreign-architectures | grep -qx "$arch" && continue
      case " ${arches[*]-} " in *" $arch "*) ;; *) arches+=("$arch") ;; esac ;;
  esac
done

if [ "$check_only" = 0 ] && [ "$(id -u)" = 0 ]; then
  echo "Installing the missing Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  for arch in "${arches[@]}"; do dpkg --add-architecture "$arch"; done
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
  exit 0
fi
{
  echo "Missing Debian packages: ${missing[*]}"
  install_lines "${missing[@]}"
} >&2
exit 1
