import { lazy, type ComponentType } from "react";

export interface PreloadableComponent<P extends object> {
  (props: P): React.ReactElement;
  /** Starts loading the module; later calls share the first load. */
  preload(): Promise<ComponentType<P>>;
}

/**
 * A component whose module is fetched on demand, and that renders directly
 * once `preload` has finished: a surrounding Suspense boundary then never
 * shows its fallback, not even for the one tick a settled lazy load takes.
 */
export function preloadable<P extends object>(load: () => Promise<ComponentType<P>>): PreloadableComponent<P> {
  let loaded: ComponentType<P> | undefined;
  let pending: Promise<ComponentType<P>> | undefined;
  const preload = () =>
    (pending ??= load().then((component) => {
      loaded = component;
      return component;
    }));
  const Lazy = lazy(async () => ({ default: await preload() }));
  // Once an element has gone through the lazy wrapper it stays with it:
  // switching the element type would remount everything below.
  let viaLazy = false;
  function Preloadable(props: P) {
    if (loaded === undefined) viaLazy = true;
    const Component: ComponentType<P> = viaLazy ? (Lazy as unknown as ComponentType<P>) : (loaded as ComponentType<P>);
    return <Component {...props} />;
  }
  return Object.assign(Preloadable, { preload });
}
