// The canvas's keys. They belong to the canvas the last press landed in, so
// a second canvas or another panel keeps its own.

import { useEffect, useRef, type RefObject } from "react";

import { handleCanvasKey, type CanvasHandle } from "./canvasShortcuts";
import type { FlowHandle } from "./useCanvasHandle";

export function useCanvasKeys(shellRef: RefObject<HTMLDivElement | null>, handleRef: RefObject<FlowHandle | null>): void {
  const pointerInsideRef = useRef(false);
  useEffect(() => {
    const onPointerDown = (event: PointerEvent): void => {
      pointerInsideRef.current = event.target instanceof Node && shellRef.current?.contains(event.target) === true;
    };
    const onKeyDown = (event: KeyboardEvent): void =>
      handleCanvasKey(event, {
        shell: shellRef.current,
        pointerInside: pointerInsideRef.current,
        handle: handleRef.current as CanvasHandle | null,
      });
    document.addEventListener("pointerdown", onPointerDown, true);
    document.addEventListener("keydown", onKeyDown, true);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      document.removeEventListener("keydown", onKeyDown, true);
    };
  }, [shellRef, handleRef]);
}
