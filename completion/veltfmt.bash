# bash completion for veltfmt: its options (one that needs a value with its `=`, and no blank
# after it), the values of -i, -j, --labels, --continuation, --case, --spacing, --stdin-filename
# and --exclude, true and false after the `=` of an on/off option, and files and directories as
# arguments. Stands alone (no bash-completion helpers needed).

_veltfmt() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD-1]}
  local options='-w --write -l --list -d --diff -c --check -z --null -i --indent -t --tabs
    --labels --continuation -s --separators --flat-procedures --case --spacing --strict -j --jobs
    --stdin-filename --lines --exclude --lsp --help --version'
  COMPREPLY=()

  # `--indent=4`: bash splits the word at `=`, so the option stands two words back.
  local after_equals=no
  if [[ $cur == = ]]; then
    prev=${COMP_WORDS[COMP_CWORD-1]}
    cur=
    after_equals=yes
  elif [[ $prev == = ]] && ((COMP_CWORD >= 2)); then
    prev=${COMP_WORDS[COMP_CWORD-2]}
    after_equals=yes
  fi

  case $prev in
    -i | --indent)
      mapfile -t COMPREPLY < <(compgen -W "$(_veltfmt_numbers 0 16)" -- "$cur")
      return 0
      ;;
    -j | --jobs)
      mapfile -t COMPREPLY < <(compgen -W "$(_veltfmt_numbers 1 "$(_veltfmt_processors)")" \
        -- "$cur")
      return 0
      ;;
    --labels)
      mapfile -t COMPREPLY < <(compgen -W 'as-written left block' -- "$cur")
      return 0
      ;;
    --continuation)
      mapfile -t COMPREPLY < <(compgen -W 'keep indent' -- "$cur")
      return 0
      ;;
    --case)
      mapfile -t COMPREPLY < <(compgen -W 'keep upper lower camel' -- "$cur")
      return 0
      ;;
    --spacing)
      mapfile -t COMPREPLY < <(compgen -W 'keep normal' -- "$cur")
      return 0
      ;;
    --tabs | --separators | --flat-procedures | --strict)
      # Their value goes after `=` only: a word after a blank is a path.
      if [[ $after_equals == yes ]]; then
        mapfile -t COMPREPLY < <(compgen -W 'true false' -- "$cur")
        return 0
      fi
      ;;
    --lines)
      return 0  # FIRST:LAST: nothing to offer
      ;;
    --stdin-filename | --exclude)
      _veltfmt_paths "$cur"
      return 0
      ;;
  esac

  if [[ $cur == -* ]] && ! _veltfmt_options_ended; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    _veltfmt_value_follows
    return 0
  fi
  _veltfmt_paths "$cur"
}

# A long option that must have a value, completed alone, becomes `--labels=` with no blank
# after it, so that its value follows at once (a blank would make `=block` a word of its own).
_veltfmt_value_follows() {
  ((${#COMPREPLY[@]} == 1)) || return 0
  case ${COMPREPLY[0]} in
    --indent | --labels | --continuation | --case | --spacing | --jobs | --stdin-filename | \
      --lines | --exclude)
      COMPREPLY[0]+='='
      compopt -o nospace 2>/dev/null
      ;;
  esac
  return 0
}

# The whole numbers from $1 to $2, one a line.
_veltfmt_numbers() {
  local n
  for ((n = $1; n <= $2; n++)); do
    echo "$n"
  done
}

_veltfmt_processors() {
  nproc 2>/dev/null || echo 1
}

# Whether a `--` before the word being completed has ended the options.
_veltfmt_options_ended() {
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && return 0
  done
  return 1
}

# Files and directories that start with $1; readline adds `/` to directories and quotes names.
_veltfmt_paths() {
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

complete -F _veltfmt veltfmt
