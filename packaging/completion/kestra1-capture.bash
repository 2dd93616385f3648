# bash completion for kestra1-capture                      -*- shell-script -*-
# Installed as share/bash-completion/completions/kestra1-capture; needs
# bash-completion's helpers, which load it.

_kestra1_capture() {
  local cur prev words cword split
  _init_completion -s || return

  case "$prev" in
    --png)
      _filedir -d
      return
      ;;
    --apng)
      _filedir png
      return
      ;;
    --gif)
      _filedir gif
      return
      ;;
    --video)
      _filedir '@(mkv|mp4|webm)'
      return
      ;;
    --jobs)
      mapfile -t COMPREPLY < <(compgen -W "$(seq 1 "$(nproc 2>/dev/null || echo 1)")" -- "$cur")
      return
      ;;
    --frames | --crf | --help | --version)
      # A list or a number of the user's own.
      return
      ;;
  esac
  $split && return

  if [[ "$cur" == -* || -z "$cur" ]]; then
    local options="--frames --png --apng --gif --video --calm --jobs --crf --help --version"
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  fi
} && complete -F _kestra1_capture kestra1-capture
