// The lyrics under a generated song: the current line of aligned lyrics is
// marked and kept in the middle of the box as the song plays.

import { useLayoutEffect, useRef, type WheelEvent } from "react";

import { lyricMarks, type ShownLyrics } from "./lyricsLines";

// The wheel scrolls the lyrics, never the canvas under them.
const stopWheel = (event: WheelEvent) => event.stopPropagation();

export function LyricsBox({ lyrics, time }: { lyrics: ShownLyrics; time: number }) {
  const box = useRef<HTMLDivElement | null>(null);
  const marks = lyricMarks(lyrics.aligned, time);
  const current = marks.indexOf("current");

  useLayoutEffect(() => {
    const container = box.current;
    const line = container?.querySelector<HTMLElement>(".current");
    if (container === null || container === undefined || line === null || line === undefined) return;
    container.scrollTop = line.offsetTop - container.clientHeight / 2 + line.clientHeight / 2;
  }, [current]);

  return (
    <div ref={box} className="graph-node-audio-lyrics nowheel" onWheel={stopWheel}>
      {lyrics.aligned.length > 0
        ? lyrics.aligned.map((line, index) => (
            <p key={index} className={marks[index]}>
              {line.text}
            </p>
          ))
        : lyrics.plain.map((line, index) => <p key={index}>{line}</p>)}
    </div>
  );
}
