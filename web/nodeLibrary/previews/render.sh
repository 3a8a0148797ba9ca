#!/usr/bin/env bash
# Draws the Node Library's sample pictures and clips from FFmpeg's own
# generators: nothing here comes from a real model. Each file is named after
# the variant it illustrates. Run it from anywhere; it rewrites the files
# beside it. Needs ffmpeg and the DejaVu fonts.
set -euo pipefail
cd "$(dirname "$0")"

W=640
H=360
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf

# A landscape drawn per pixel: sky, sun, two ranges of hills. $1 shifts the
# hills sideways (an expression of T pans them), $2..$4 tint the sky (day,
# dusk), $5 and $6 place the sun.
landscape() {
  local shift=$1 skyr=$2 skyg=$3 skyb=$4 sunx=$5 suny=$6
  local far="gt(Y,H*0.56+22*sin((X+$shift)/90)+9*sin((X+$shift)/31))"
  local near="gt(Y,H*0.71+26*sin((X+$shift*1.8)/150+1)+6*sin((X+$shift*1.8)/17))"
  local glow="exp(-hypot(X-$sunx,Y-$suny)/55)"
  local sun="lt(hypot(X-$sunx,Y-$suny),30)"
  echo "geq=r='if($near,30+25*Y/H,if($far,70+20*sin(X/40),if($sun,255,min(255,$skyr+90*Y/H+120*$glow))))'\
:g='if($near,85+30*Y/H,if($far,112+15*sin(X/40),if($sun,236,min(255,$skyg+70*Y/H+90*$glow))))'\
:b='if($near,50,if($far,105,if($sun,190,min(255,$skyb-40*Y/H+40*$glow))))'"
}

picture() {
  ffmpeg -y -hide_banner -loglevel error "$@"
}

clip() {
  local out=$1
  shift
  ffmpeg -y -hide_banner -loglevel error "$@" -an -c:v libx264 -preset slow -crf 30 -pix_fmt yuv420p \
    -r 24 -movflags +faststart "$out"
}

still() {
  echo "-frames:v 1 -q:v 3"
}

# Text to Image, General Natural: a clear day over the hills.
picture -f lavfi -i "color=black:s=${W}x${H},format=rgb24,$(landscape 0 70 140 235 470 96)" $(still) t2i.general.natural_b.jpg

# Text to Image, General Quality: fine detail, rich colour.
picture -f lavfi -i "mandelbrot=s=${W}x${H}:start_x=-0.743643887037151:start_y=0.13182590420533:start_scale=0.00012:end_scale=0.00012:outer=normalized_iteration_count:inner=period" \
  -frames:v 1 -q:v 6 t2i.general.quality_b.jpg

# Text to Image, Anime: pastel sky, halftone dots, bold sun rays.
picture -f lavfi -i "color=black:s=${W}x${H},format=rgb24,geq=\
r='if(lt(mod(atan2(Y-150,X-320)*12/PI+12,2),1)*lt(hypot(X-320,Y-150),600),255,250)-40*lt(hypot(mod(X,16)-8,mod(Y,16)-8),2+3*Y/H)'\
:g='if(lt(hypot(X-320,Y-150),70),225,if(lt(mod(atan2(Y-150,X-320)*12/PI+12,2),1),190,170+50*Y/H))-40*lt(hypot(mod(X,16)-8,mod(Y,16)-8),2+3*Y/H)'\
:b='if(lt(hypot(X-320,Y-150),70),120,230-30*Y/H)-40*lt(hypot(mod(X,16)-8,mod(Y,16)-8),2+3*Y/H)'" \
  $(still) t2i.anime.base_a.jpg

# GPT-Image 2.0: lettering on a soft gradient.
picture -f lavfi -i "gradients=s=${W}x${H}:c0=0x2b1055:c1=0x7597de:x0=0:y0=0:x1=640:y1=360:nb_colors=2:seed=1,format=rgb24,\
drawtext=fontfile=$FONT:text='Aa':fontsize=200:fontcolor=white@0.92:x=(w-tw)/2:y=(h-th)/2-10:shadowx=6:shadowy=6:shadowcolor=black@0.35,\
drawbox=x=180:y=292:w=280:h=6:color=white@0.7:t=fill" $(still) external.gpt_image_2.jpg

# Qwen Image 2.1: several references feeding one picture.
picture -f lavfi -i "color=black:s=${W}x${H},format=rgb24,$(landscape 120 40 90 200 160 120)" \
  -f lavfi -i "gradients=s=150x100:c0=0xff7e5f:c1=0xfeb47b:nb_colors=2:seed=1" \
  -f lavfi -i "gradients=s=150x100:c0=0x43cea2:c1=0x185a9d:nb_colors=2:seed=1" \
  -f lavfi -i "gradients=s=150x100:c0=0xda22ff:c1=0x9733ee:nb_colors=2:seed=1" \
  -filter_complex "[0]drawbox=x=0:y=0:w=200:h=360:color=black@0.45:t=fill[bg];\
[1]drawbox=x=0:y=0:w=150:h=100:color=white:t=3[a];[2]drawbox=x=0:y=0:w=150:h=100:color=white:t=3[b];\
[3]drawbox=x=0:y=0:w=150:h=100:color=white:t=3[c];\
[bg][a]overlay=25:25[x];[x][b]overlay=25:130[y];[y][c]overlay=25:235" $(still) qwen.image_2_1.nsfw.jpg

# Qwen 2511 Image: two sources blending into one.
picture -f lavfi -i "color=black:s=${W}x${H},format=rgb24,geq=\
r='30+200*lt(hypot(X-260,Y-180),120)+20*Y/H':g='30+160*lt(hypot(X-380,Y-180),120)+20*Y/H':\
b='60+150*lt(hypot(X-320,Y-180),60)+40*lt(hypot(X-380,Y-180),120)'" $(still) qwen.image_edit_2511.nsfw.jpg

# Image to Video, one image: the hills at dusk, then a slow push in.
picture -f lavfi -i "color=black:s=${W}x${H},format=rgb24,$(landscape 300 120 70 120 320 170)" $(still) i2v.general.single_image_a.jpg
clip i2v.general.single_image_a.mp4 -loop 1 -framerate 24 -i i2v.general.single_image_a.jpg \
  -vf "scale=1280:720,zoompan=z='1+on/240':x='iw/2-iw/zoom/2':y='ih/2-ih/zoom/2':d=1:s=${W}x${H}:fps=24" -frames:v 96

# Image to Video, first and last frame: day turns to night.
picture -f lavfi -i "color=black:s=${W}x${H},format=rgb24,$(landscape 60 70 140 235 150 90)" \
  -f lavfi -i "color=black:s=${W}x${H},format=rgb24,$(landscape 60 10 20 70 500 90)" \
  -filter_complex "[0]crop=320:360:0:0[l];[1]crop=320:360:320:0[r];[l][r]hstack,drawbox=x=318:y=0:w=4:h=360:color=white@0.9:t=fill" \
  $(still) i2v.general.first_last_frame_a.jpg
clip i2v.general.first_last_frame_a.mp4 \
  -f lavfi -i "color=black:s=${W}x${H}:r=24:d=2,format=rgb24,$(landscape 60 70 140 235 150 90)" \
  -f lavfi -i "color=black:s=${W}x${H}:r=24:d=2.5,format=rgb24,$(landscape 60 10 20 70 500 90)" \
  -filter_complex "[0][1]xfade=transition=fade:duration=1.5:offset=0.5,format=yuv420p"

# MiniMax H3: pictures and sound becoming one clip.
minimax_graph="[0]format=rgb24[bg];[1]showwaves=s=${W}x140:mode=cline:colors=0xffd166|0x06d6a0:rate=24,format=rgba[w];\
[bg][w]overlay=0:200:shortest=1,drawbox=x=40:y=40:w=160:h=110:color=0xef476f:t=fill,drawbox=x=240:y=40:w=160:h=110:color=0x118ab2:t=fill,\
drawbox=x=440:y=40:w=160:h=110:color=0xffd166:t=fill,drawbox=x=40:y=40:w=560:h=110:color=white@0.85:t=3"
picture -f lavfi -i "gradients=s=${W}x${H}:c0=0x0b132b:c1=0x3a506b:nb_colors=2:seed=1:r=24" \
  -f lavfi -i "aevalsrc='0.6*sin(2*PI*220*t)*sin(2*PI*1.5*t)+0.3*sin(2*PI*440*t)':s=8000:d=4" \
  -filter_complex "$minimax_graph,trim=start_frame=30:end_frame=31" -frames:v 1 -q:v 3 minimax.h3.nsfw.jpg
clip minimax.h3.nsfw.mp4 -f lavfi -i "gradients=s=${W}x${H}:c0=0x0b132b:c1=0x3a506b:nb_colors=2:seed=1:r=24:speed=0.02" \
  -f lavfi -i "aevalsrc='0.6*sin(2*PI*220*t)*sin(2*PI*1.5*t)+0.3*sin(2*PI*440*t)':s=8000:d=4" \
  -filter_complex "$minimax_graph" -t 4

# Seedance 2.0: a wide, letterboxed camera move across the hills.
seedance_frame="color=black:s=${W}x${H}:r=24:d=4,format=rgb24,$(landscape 'T*60' 120 80 140 420 120),drawbox=x=0:y=0:w=${W}:h=40:color=black:t=fill,drawbox=x=0:y=320:w=${W}:h=40:color=black:t=fill"
picture -f lavfi -i "$seedance_frame" $(still) seedance.2_0.standard.jpg
clip seedance.2_0.standard.mp4 -f lavfi -i "$seedance_frame"
