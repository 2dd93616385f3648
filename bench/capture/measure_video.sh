#!/usr/bin/env bash
# Peak memory, wall time, size and quality of kestra1-capture's videos at
# several --jobs, beside FFmpeg's own command-line tool encoding the same
# frames with the same settings from a pipe of raw frames (-f rawvideo).
# Quality is the PSNR of each lossy video's RGB frames against the lossless
# frames scaled the same way.
#
#   bench/capture/measure_video.sh KESTRA1_CAPTURE [FRAMES [JOBS...]]
#
# FRAMES defaults to 2000, JOBS to 1 8 15. The machine should be quiet:
# other work on its cores shows in the wall times.
set -euo pipefail
capture=$1
frames=${2:-2000}
shift $(($# > 1 ? 2 : 1))
jobs_list=("${@:-1 8 15}")
read -r -a jobs_list <<<"${jobs_list[*]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$capture" --frames "1-$frames" --video "$work/lossless.mkv"
ffmpeg -v error -i "$work/lossless.mkv" -f rawvideo -pix_fmt bgr0 "$work/frames.raw"

raw_input=(-f rawvideo -pix_fmt bgr0 -s 320x200 -r 125875/1796 -i -)
# The capture tool's scaling, nearest neighbour, BT.709 into the studio
# range, and the same said in the stream, so that players (and the PSNR
# below) convert back by it.
scaled=(-vf scale=1280:960:flags=neighbor:out_color_matrix=bt709:out_range=tv,format=yuv420p
  -colorspace bt709 -color_primaries bt709 -color_trc iec61966-2-1 -color_range tv)
ffmpeg_settings() { # KIND
  case $1 in
    mp4) echo "${scaled[*]} -c:v libx264 -preset veryfast -crf 18 -g 140" ;;
    webm) echo "${scaled[*]} -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -crf 30 -b:v 0" \
      "-row-mt 0 -lag-in-frames 0 -g 140" ;;
    mkv) echo "-c:v ffv1 -level 3 -coder range_tab -context 1 -slicecrc 1 -g 140" ;;
  esac
}

# RGB PSNR of a video against the lossless frames, scaled as the video is.
psnr() { # VIDEO KIND
  [ "$2" = mkv ] && { echo lossless; return; }
  # Frame by frame: Matroska and WebM keep whole milliseconds, so both are
  # put back on the exact rate first.
  local rate=fps=125875/1796
  ffmpeg -v info -i "$1" -i "$work/lossless.mkv" -lavfi \
    "[0]$rate,format=rgb24[video];[1]scale=1280:960:flags=neighbor,format=rgb24,$rate[reference];[video][reference]psnr" \
    -f null - 2>&1 | sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p' | tail -n 1
}

# Runs a command, its peak resident size in MB and its wall time in s.
timed() { # LOG COMMAND...
  local log=$1
  shift
  /usr/bin/time -f '%M %e' -o "$log" "$@"
  awk '{printf "%d MB %.2f s", $1 / 1024, $2}' "$log"
}

printf '%-6s %-18s %-20s %12s %10s\n' kind encoder "peak, wall" bytes "PSNR dB"
for kind in mp4 webm mkv; do
  for jobs in "${jobs_list[@]}"; do
    out=$work/ours.$kind
    figures=$(timed "$work/time" "$capture" --frames "1-$frames" --video "$out" --jobs "$jobs")
    printf '%-6s %-18s %-20s %12d %10s\n' "$kind" "kestra1 --jobs $jobs" "$figures" \
      "$(stat -c %s "$out")" "$(psnr "$out" "$kind")"
    rm -f "$out"
    out=$work/ffmpeg.$kind
    read -r -a settings <<<"$(ffmpeg_settings "$kind")"
    figures=$(timed "$work/time" bash -c 'exec ffmpeg -v error "$@" <"'"$work/frames.raw"'"' ffmpeg \
      "${raw_input[@]}" "${settings[@]}" -threads "$jobs" -y "$out")
    printf '%-6s %-18s %-20s %12d %10s\n' "$kind" "ffmpeg -threads $jobs" "$figures" \
      "$(stat -c %s "$out")" "$(psnr "$out" "$kind")"
    rm -f "$out"
  done
done
