# The clang tools of the checks, at the version whose results .clang-format
# and .clang-tidy were made for (another version lays out and finds otherwise).
clang_version=14
clang_tool() {  # clang_tool NAME: the path of NAME-14, installed if missing
  local tool=$1-$clang_version
  if ! command -v "$tool" >/dev/null; then
    local sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "$1-$clang_version" >&2
  fi
  command -v "$tool"
}
clang_format=$(clang_tool clang-format)
