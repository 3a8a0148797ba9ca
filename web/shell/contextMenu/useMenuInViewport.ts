import { useLayoutEffect, useState, type RefObject } from "react";

const MARGIN_PX = 4;

/**
 * Where a menu opened at the pointer stands once it has been measured: moved
 * left and up as far as it must to stay inside the window, so a menu opened
 * near the right or bottom edge is not cut off.
 */
export function useMenuInViewport(menu: RefObject<HTMLElement | null>, x: number, y: number): { left: number; top: number } {
  const [place, setPlace] = useState({ left: x, top: y });
  useLayoutEffect(() => {
    const box = menu.current?.getBoundingClientRect();
    const width = document.documentElement.clientWidth || window.innerWidth;
    const height = document.documentElement.clientHeight || window.innerHeight;
    const fit = (at: number, size: number, room: number) => Math.max(MARGIN_PX, Math.min(at, room - size - MARGIN_PX));
    setPlace(box === undefined ? { left: x, top: y } : { left: fit(x, box.width, width), top: fit(y, box.height, height) });
  }, [menu, x, y]);
  return place;
}
