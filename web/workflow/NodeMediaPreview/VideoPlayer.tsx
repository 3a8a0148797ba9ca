// A node's own video player. Its controls hide while the video plays so that
// the picture stays clear; its time, loop, volume and mute outlive it in the
// playback memory, so that a player closed by scrolling away resumes.

import { useEffect, useRef, useState, type PointerEvent, type SyntheticEvent } from "react";

import { useControlsHide } from "./useControlsHide";
import { useMediaTransport } from "./useMediaTransport";
import { useVideoSound } from "./useVideoSound";
import { VideoControls } from "./VideoControls";

export { CONTROLS_HIDE_MS } from "./useControlsHide";

export interface VideoPlayerProps {
  src: string;
  poster?: string;
  name: string;
  memoryKey: string;
  autoPlay: boolean;
  /** Called when the video ends without loop: an unselected node closes its player. */
  onEnded(): void;
  onError(event: SyntheticEvent<HTMLVideoElement>): void;
  onMeasured(width: number, height: number): void;
}

const stopPress = (event: PointerEvent) => event.stopPropagation();

const play = (element: HTMLVideoElement) =>
  void element.play()?.catch((error: unknown) => console.warn("Video playback failed.", error));

export function VideoPlayer({ src, poster, name, memoryKey, autoPlay, onEnded, onError, onMeasured }: VideoPlayerProps) {
  const transport = useMediaTransport<HTMLVideoElement>(memoryKey, { restartAfterEnd: true });
  const { media: video, playing } = transport;
  const sound = useVideoSound(memoryKey, video);
  const controls = useControlsHide(video);
  const [duration, setDuration] = useState(0);
  const started = useRef(false);

  // A new source starts over: shows the controls, and plays again once its metadata is in.
  const { reveal } = controls;
  useEffect(() => {
    started.current = false;
    reveal();
  }, [src, reveal]);

  const shown = controls.controlsShown || !playing;
  return (
    <div
      className={`graph-node-video-player nodrag nopan${shown ? "" : " controls-hidden"}`}
      onPointerDown={stopPress}
      onPointerMove={() => {
        if (playing) reveal();
      }}
      onPointerLeave={() => {
        if (playing) controls.leave();
      }}
    >
      <video
        ref={video}
        className="graph-node-video"
        src={src}
        poster={poster}
        title={name}
        aria-label={name}
        preload="auto"
        playsInline
        loop={transport.loop}
        disablePictureInPicture
        // Remote playback is not a React prop; the attribute keeps casting menus away.
        {...{ disableRemotePlayback: true }}
        onClick={() => transport.toggle(play)}
        onLoadedMetadata={(event) => {
          const element = event.currentTarget;
          const length = Number.isFinite(element.duration) ? element.duration : 0;
          setDuration(length);
          onMeasured(element.videoWidth, element.videoHeight);
          transport.resume(element, length);
          if (autoPlay && !started.current) {
            started.current = true;
            play(element);
          }
        }}
        onTimeUpdate={transport.onTimeUpdate}
        onPlay={() => {
          transport.played();
          reveal();
        }}
        onPause={transport.paused}
        onEnded={() => {
          if (transport.finished()) onEnded();
        }}
        onError={onError}
      />
      <VideoControls
        playing={playing}
        time={transport.time}
        duration={duration}
        loop={transport.loop}
        sound={sound}
        onPress={controls.press}
        onTogglePlay={() => transport.toggle(play)}
        onSeek={transport.seek}
        onToggleLoop={transport.toggleLoop}
        onFullscreen={() => void video.current?.requestFullscreen?.()?.catch(() => undefined)}
      />
    </div>
  );
}
