# The working folder's settings file for scripts/run.sh, which sources this. The program finds
# KONFIG.TXT in any letter case, so any entry of that name (a file, a link, even one that leads
# nowhere) is the user's and is kept.

# has_settings FOLDER: whether FOLDER holds an entry named KONFIG.TXT in any letter case.
has_settings() {
  [ -n "$(find "$1" -mindepth 1 -maxdepth 1 -iname konfig.txt -print -quit)" ]
}

# write_settings FOLDER < TEXT: makes FOLDER/KONFIG.TXT of the text, unless an entry of that name
# has appeared there meanwhile: that one is never written through or replaced. 0 when made.
write_settings() {
  local tmp
  tmp=$(mktemp "$1/.KONFIG.TXT.XXXXXX") || return 1
  # The mode a plain new file gets; mktemp makes it owner-only.
  if chmod "$(printf '%o' $((0666 & ~$(umask))))" "$tmp" && cat >"$tmp" \
      && mv -nT "$tmp" "$1/KONFIG.TXT" 2>/dev/null && [ ! -e "$tmp" ]; then
    return 0
  fi
  rm -f "$tmp"
  return 1
}
