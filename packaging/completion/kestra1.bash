# bash completion for kestra1                              -*- shell-script -*-
# Installed as share/bash-completion/completions/kestra1; needs
# bash-completion's helpers, which load it.

_kestra1() {
  local cur prev words cword split
  _init_completion -s || return

  case "$prev" in
    --window-id)
      # An X window's id, such as xwininfo gives.
      return
      ;;
    --output)
      # Output names are the compositor's or the X display's, and may not
      # be the ones of the desktop the completion runs on.
      return
      ;;
  esac
  $split && return

  local options="--window --terminal --fullscreen --root --wallpaper --window-id --output --fit --fill --integer --calm --full-pace --help --version"
  mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
} && complete -F _kestra1 kestra1
