import { createElement, useEffect, useState, type ComponentType } from "react";

/** A dialog whose code sits in its own chunk: renders it once loaded; `preload` fetches it ahead. */
export type LazyDialog<P extends object> = ComponentType<P> & { preload: () => Promise<void> };

/**
 * Wraps a dialog loaded with `import()`. The first rendering fetches its chunk, shows nothing until it
 * arrives and then mounts the dialog, so the dialog's own mount (focus, first fetches) happens as with
 * a static import; once loaded, every rendering is immediate. A failed fetch is thrown at the next
 * rendering, for the error boundary, and the next attempt fetches again.
 */
export function lazyDialog<P extends object>(load: () => Promise<ComponentType<P>>): LazyDialog<P> {
  let loaded: ComponentType<P> | null = null;
  let loading: Promise<void> | null = null;
  const preload = () => {
    loading ??= load().then(
      (component) => {
        loaded = component;
      },
      (error: unknown) => {
        loading = null;
        throw error;
      },
    );
    return loading;
  };

  function Dialog(props: P) {
    const [component, setComponent] = useState(() => loaded);
    const [failure, setFailure] = useState<{ error: unknown } | null>(null);
    useEffect(() => {
      if (component !== null) return;
      let mounted = true;
      preload().then(
        () => mounted && setComponent(() => loaded),
        (error: unknown) => mounted && setFailure({ error }),
      );
      return () => {
        mounted = false;
      };
    }, [component]);
    if (failure !== null) throw failure.error;
    return component === null ? null : createElement(component, props);
  }
  return Object.assign(Dialog, { preload });
}
