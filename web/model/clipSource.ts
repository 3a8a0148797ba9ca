// Where a timeline clip's media came from. Output records make one for the
// clips they become, and the timeline keeps it with the clip.

export interface ClipSource {
  /** "output" for a clip made from an output record, "local" for a project item. */
  type: "output" | "local";
  durationSeconds?: number;
  externalTaskId?: string;
  metadataPath?: string;
  modelName?: string;
  outputId?: string;
  prompt?: string;
  recipe?: Record<string, unknown>;
  remoteTaskId?: string;
  resolution?: string;
}
