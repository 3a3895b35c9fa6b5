# Sourced by the scripts that run Windows programs under wine. start_wine ARCH
# makes a fresh WINEPREFIX for i686 or x86_64 with one wineserver for the whole
# run; end_wine (also run at exit) stops it and removes the prefix.
wine_prefix=""

end_wine() {
  [ -n "$wine_prefix" ] || return 0
  WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true
  rm -rf "$wine_prefix"
  wine_prefix=""
}
trap end_wine EXIT

start_wine() {
  local arch=$1 winearch=win64
  [ "$arch" = i686 ] && winearch=win32
  wine_prefix=$(mktemp -d "${TMPDIR:-/tmp}/vorn-wine-$arch-XXXXXX")
  export WINEPREFIX=$wine_prefix WINEARCH=$winearch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
  wineserver -p  # each program starts in a moment
  wineboot --init >/dev/null 2>&1
}
