import { useEffect, useState } from "react";

import { getActiveWorkflowPath, onActiveWorkflowPathChange } from "./activeWorkflowPath";

/** The active workflow's storage path, redrawn when another workflow becomes active. */
export function useActiveWorkflowPath(): string | null {
  const [path, setPath] = useState(getActiveWorkflowPath);
  useEffect(() => {
    setPath(getActiveWorkflowPath());
    return onActiveWorkflowPathChange(() => setPath(getActiveWorkflowPath()));
  }, []);
  return path;
}
