// Whether an element is on screen, through one intersection observer for the
// whole page: a gallery of hundreds of tiles costs one observer, not hundreds.

import { useCallback, useEffect, useState } from "react";

type Listener = (visible: boolean) => void;

let observer: IntersectionObserver | null = null;
const listeners = new Map<Element, Listener>();

function sharedObserver(): IntersectionObserver | null {
  if (typeof IntersectionObserver === "undefined") return null;
  observer ??= new IntersectionObserver((entries) => {
    for (const entry of entries) listeners.get(entry.target)?.(entry.isIntersecting);
  });
  return observer;
}

export function useVisibility<T extends Element>(): [(element: T | null) => void, boolean] {
  const [element, setElement] = useState<T | null>(null);
  const [visible, setVisible] = useState(() => typeof IntersectionObserver === "undefined");
  const ref = useCallback((node: T | null) => setElement(node), []);
  useEffect(() => {
    if (element === null) return undefined;
    const shared = sharedObserver();
    if (shared === null) {
      setVisible(true);
      return undefined;
    }
    listeners.set(element, setVisible);
    shared.observe(element);
    return () => {
      listeners.delete(element);
      shared.unobserve(element);
    };
  }, [element]);
  return [ref, visible];
}
