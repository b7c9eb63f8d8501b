# Sourced by the peer scripts: lists the workbooks named by PATH arguments the
# way the search tool chooses them, so that every tool reads the same files.
# A folder stands for the files directly in it whose lower-cased name contains
# ".xls"; a file stands for itself. One path per line, sorted.
list_workbooks() {
  local p
  for p in "$@"; do
    if [ -d "$p" ]; then
      find "$p" -mindepth 1 -maxdepth 1 -type f -iname '*.xls*'
    else
      printf '%s\n' "$p"
    fi
  done | LC_ALL=C sort
}
