#!/usr/bin/env bash
# fuzz/make_media_seeds.sh: writes the seeds of the media harness (fuzz/media.cpp) to
# fuzz/seeds/media: a fraction of a second of a tiny movie or tone in every container the
# program reads, a few KB each, and Matroska and WebM files as a recorder writing to a
# pipe leaves them (no Duration element) or as a recording cut off leaves them.
# Run by hand when a container is added; the seeds are committed.
set -euo pipefail
cd "$(dirname "$0")/seeds"
mkdir -p media
cd media
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
video=(-f lavfi -i testsrc2=s=64x48:r=10:d=0.6)
video25=(-f lavfi -i testsrc2=s=64x48:r=25:d=0.6)
sound=(-f lavfi -i sine=f=440:r=8000:d=0.6)
sound48=(-f lavfi -i sine=f=440:r=48000:d=0.6)
h264=(-c:v libx264 -preset ultrafast -crf 40 -pix_fmt yuv420p)
aac=(-c:a aac -b:a 16k -ac 1)
opus=(-c:a libopus -b:a 6k -ac 1)
vp8=(-c:v libvpx -b:v 50k)

ff "${video[@]}" "${sound[@]}" "${h264[@]}" "${aac[@]}" movie.mp4
ff "${video[@]}" "${sound[@]}" -c:v mpeg4 -q:v 20 "${aac[@]}" movie.mov
ff "${video[@]}" "${sound[@]}" -c:v h263 -s 128x96 -q:v 20 "${aac[@]}" movie.3gp
ff "${sound[@]}" "${aac[@]}" sound.m4a
ff "${video[@]}" "${sound[@]}" "${h264[@]}" "${aac[@]}" movie.mkv
ff "${video[@]}" "${sound48[@]}" "${vp8[@]}" "${opus[@]}" movie.webm
ff "${video[@]}" -c:v libvpx-vp9 -b:v 50k -an video-only.webm
ff "${sound48[@]}" "${opus[@]}" sound.mka
ff "${video[@]}" "${sound[@]}" -c:v mpeg4 -q:v 25 -c:a libmp3lame -b:a 8k movie.avi
ff "${video25[@]}" "${sound[@]}" -c:v mpeg1video -q:v 25 -c:a mp2 -b:a 32k -ar 32000 -f mpeg movie.mpg
ff "${video25[@]}" "${sound[@]}" -c:v mpeg2video -q:v 25 -c:a mp2 -b:a 32k -ar 32000 -f mpegts movie.ts
ff "${video[@]}" "${sound[@]}" -c:v wmv2 -q:v 25 -c:a wmav2 -b:a 32k movie.wmv
ff "${sound[@]}" -c:a wmav2 -b:a 32k sound.wma
ff "${sound[@]}" -c:a libmp3lame -b:a 8k xing.mp3
ff "${sound[@]}" -c:a libmp3lame -b:a 8k -write_xing 0 plain.mp3
ff "${sound[@]}" "${aac[@]}" -f adts sound.aac
ff -f lavfi -i sine=f=440:r=8000:d=0.2 -c:a pcm_u8 sound.wav
ff -f lavfi -i sine=f=440:r=8000:d=0.3 -c:a flac sound.flac
ff "${sound[@]}" -c:a libvorbis -q:a 0 vorbis.ogg
ff "${sound48[@]}" "${opus[@]}" opus.ogg

# Written to a pipe: Matroska and WebM without a Duration element (a browser's screen
# recording, a recorder's output to a pipe).
ff "${video[@]}" "${sound48[@]}" "${vp8[@]}" "${opus[@]}" -f webm pipe:1 >pipe-vp8-opus.webm
ff "${video[@]}" "${sound48[@]}" -c:v libvpx-vp9 -b:v 50k "${opus[@]}" -f webm pipe:1 >pipe-vp9-opus.webm
ff "${video[@]}" "${sound[@]}" "${h264[@]}" "${aac[@]}" -f matroska pipe:1 >pipe-h264-aac.mkv
ff "${video[@]}" "${sound[@]}" "${sound48[@]}" -map 0 -map 1 -map 2 "${h264[@]}" "${aac[@]}" \
  -f matroska pipe:1 >pipe-three-streams.mkv
ff "${sound48[@]}" "${opus[@]}" -f matroska pipe:1 >pipe-opus.mka
ff "${video[@]}" "${h264[@]}" -f matroska pipe:1 >pipe-video-only.mkv
# A TV recording joined of two parts: in the second, the service's picture and sound go on
# over new PIDs and an AC-3 track appears beside them.
ff -f lavfi -i testsrc2=s=64x48:r=25:d=0.4 -f lavfi -i sine=f=440:r=48000:d=0.4 -c:v mpeg2video -q:v 25 \
  -c:a mp2 -b:a 32k -mpegts_service_id 1 -f mpegts part1.ts
ff -f lavfi -i testsrc2=s=64x48:r=25:d=0.4 -f lavfi -i sine=f=440:r=48000:d=0.4 \
  -f lavfi -i sine=f=880:r=48000:d=0.4 -map 0:v -map 1:a -map 2:a -c:v mpeg2video -q:v 25 -c:a:0 mp2 \
  -b:a:0 32k -c:a:1 ac3 -b:a:1 32k -mpegts_service_id 1 -mpegts_start_pid 0x200 -output_ts_offset 0.4 \
  -f mpegts part2.ts
cat part1.ts part2.ts >service-changes.ts
rm part1.ts part2.ts
# A recording cut off at 70 % of its bytes, its header telling the whole length.
ff -f lavfi -i testsrc2=s=64x48:r=10:d=1.5 -f lavfi -i sine=f=440:r=48000:d=1.5 "${vp8[@]}" "${opus[@]}" \
  whole.webm
head -c $(($(stat -c %s whole.webm) * 7 / 10)) whole.webm >cut-70.webm
rm whole.webm
ls -l
