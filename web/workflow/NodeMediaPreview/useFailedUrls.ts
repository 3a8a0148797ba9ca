// URLs of the shown output that failed to load. The set starts again whenever
// the output or any of its media members change: a new file deserves a try.

import { useCallback, useState } from "react";

import type { OutputAsset } from "../../model";
import { mediaFieldsKey } from "./previewModel";

const NONE: ReadonlySet<string> = new Set();

export function useFailedUrls(output: OutputAsset | undefined): [ReadonlySet<string>, (url: string | undefined) => void] {
  const key = mediaFieldsKey(output);
  const [state, setState] = useState<{ key: string; failed: ReadonlySet<string> }>({ key, failed: NONE });
  const failed = state.key === key ? state.failed : NONE;
  const markFailed = useCallback(
    (url: string | undefined) => {
      if (url === undefined || url === "") return;
      setState((before) => {
        const base = before.key === key ? before.failed : NONE;
        return base.has(url) ? before : { key, failed: new Set(base).add(url) };
      });
    },
    [key],
  );
  return [failed, markFailed];
}
