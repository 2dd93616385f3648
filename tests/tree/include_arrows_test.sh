#!/usr/bin/env bash
# The tree's dependencies, read from its #include lines: each folder may
# include only the folders its README names. The same rule, one line per
# folder, as the READMEs say it:
#   animation              -> machine
#   machine                -> nothing but itself
#   host                   -> machine (the clock and console it implements)
#   picture                -> machine
#   front_ends (its files) -> machine, picture, host
#   front_ends/NAME        -> machine, picture, host, front_ends' own files,
#                             and its own folder: never another front-end
#   capture                -> machine, picture, host
#   app                    -> anything
# Only the project's own headers are looked at ("folder/name.h"); system and
# library headers are written with angle brackets, generated ones with no
# folder.
# Usage: include_arrows_test.sh SOURCE_FOLDER
# It also checks that no library writes to standard error.
set -euo pipefail
root=$1
cd "$root"

# The folders a file in folder may include; front_ends/NAME's own folder is
# added below.
allowed() {
  case $1 in
    animation) echo "animation machine" ;;
    machine) echo "machine" ;;
    host) echo "host machine" ;;
    picture) echo "picture machine" ;;
    front_ends) echo "front_ends machine picture host" ;;
    front_ends/*) echo "$1 front_ends machine picture host" ;;
    capture) echo "capture machine picture host" ;;
    *) return 1 ;;
  esac
}

failures=0
for top in animation machine host picture front_ends capture; do
  while IFS= read -r -d '' file; do
    folder=$(dirname "$file")
    case $folder in
      front_ends/*/*) folder=$(echo "$folder" | cut -d/ -f1-2) ;;  # a front-end's own subfolders
    esac
    rule=$(allowed "$folder")
    while IFS= read -r included; do
      [ -n "$included" ] || continue
      target=$(dirname "$included")
      case $target in
        .) continue ;;  # generated next to the build, no folder of ours
        front_ends/*/*) target=$(echo "$target" | cut -d/ -f1-2) ;;
      esac
      ok=0
      for may in $rule; do
        if [ "$target" = "$may" ]; then
          ok=1
        fi
      done
      if [ "$ok" -eq 0 ]; then
        echo "FAIL: $file includes $included: $folder may include only: $rule" >&2
        failures=$((failures + 1))
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done < <(find "$top" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print0)
done

# The build's links must say the same: a library of a folder that may not
# include another folder does not link it either.
link_failures() {
  local cmake=$1 forbidden=$2
  if grep -nE "target_link_libraries\([^)]*\b($forbidden)\b" "$cmake" >&2; then
    echo "FAIL: $cmake links a library of a folder it may not reach ($forbidden)" >&2
    failures=$((failures + 1))
  fi
  if grep -nE '\.\./' "$cmake" >&2; then
    echo "FAIL: $cmake compiles sources of another folder" >&2
    failures=$((failures + 1))
  fi
}
front_end_libraries='kestra1_front_ends|kestra1_window|kestra1_terminal|kestra1_layer_shell|kestra1_output_canvas|kestra1_page|kestra1_page_logic|kestra1_recorder'
link_failures machine/CMakeLists.txt "kestra1_host|kestra1_picture|kestra1_indexed_png|kestra1_capture|$front_end_libraries"
link_failures picture/CMakeLists.txt "kestra1_host|kestra1_capture|$front_end_libraries"
link_failures host/CMakeLists.txt "kestra1_picture|kestra1_indexed_png|kestra1_capture|$front_end_libraries"
link_failures capture/CMakeLists.txt "$front_end_libraries"
for front_end in front_ends/*/; do
  name=$(basename "$front_end")
  others=$(echo "kestra1_window kestra1_terminal kestra1_layer_shell kestra1_page kestra1_recorder" |
    tr ' ' '\n' | grep -v "^kestra1_$name\$" | paste -sd'|')
  link_failures "${front_end%/}/CMakeLists.txt" "kestra1_capture|$others"
done

# Only the programs print a failure, once, with their name: the libraries
# say why in what they return.
if grep -rnE 'std::cerr|\bf?printf\(stderr|fputs\([^;]*stderr\)' \
  animation machine host picture front_ends capture --include='*.cpp' --include='*.h' >&2; then
  echo "FAIL: library code writes to standard error itself" >&2
  failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures arrow(s) run against the tree's order" >&2
  exit 1
fi
echo "every include and link follows the tree's order"
