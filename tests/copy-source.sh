# Sourced by the tests that build the release from a copy of the source.
# copy_source SOURCE_DIR DEST: the files git sees in SOURCE_DIR's work tree (tracked, and new ones
# it does not ignore; uncommitted changes included, deleted files left out), copied to DEST.
copy_source() {
  mkdir -p "$2"
  git -C "$1" ls-files -z --cached --others --exclude-standard --deduplicate |
    (cd "$1" && while IFS= read -r -d '' f; do
      if [ -e "$f" ] || [ -L "$f" ]; then printf '%s\0' "$f"; fi
    done) |
    (cd "$1" && xargs -0 cp -P --parents -t "$2")
}
