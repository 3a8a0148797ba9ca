// Custom layouts: the profile record, the layout file, and the rules that make
// a layout independent of the workflows that happened to be open.

import { cloneLayoutModel, isRecord, workflowTab, type LayoutModel, type LayoutTabJson } from "./layoutModel";
import { DEFAULT_WORKFLOW_TITLE, WORKFLOW_COMPONENT } from "./panels";
import { randomId } from "../randomId";
import { uniqueName } from "../uniqueName";

export const LAYOUT_PROFILES_KEY = "zuvi-studio.layoutProfiles";
export const ACTIVE_LAYOUT_PROFILE_KEY = "zuvi-studio.activeLayoutProfile";
export const LAYOUT_SCHEMA_VERSION = "1.0";
export const LAYOUT_EXPORT_KIND = "zuvi-studio.layout";
export const LAYOUT_FILE_ACCEPT = ".zuvilayout,.json,application/json";
export const PLACEHOLDER_WORKFLOW_TAB_ID = "workflow-profile-placeholder";
export const CUSTOM_LAYOUT_NAME = "Custom Layout";
export const IMPORTED_LAYOUT_NAME = "Imported Layout";
export const UNSUPPORTED_LAYOUT_MESSAGE = "Unsupported layout file format.";
export const LAYOUT_NOT_READY_MESSAGE = "Workspace layout is not ready.";


export interface LayoutProfile {
  createdAt: string;
  id: string;
  model: LayoutModel;
  name: string;
  schemaVersion: string;
  updatedAt: string;
  [member: string]: unknown;
}

export interface LayoutExport {
  exportedAt: string;
  kind: typeof LAYOUT_EXPORT_KIND;
  model: LayoutModel;
  name: string;
  schemaVersion: string;
}

export interface ParsedLayoutFile {
  name: string;
  model: LayoutModel;
}

/** Only the shape the docking view cannot do without is checked. */
export function isLayoutModel(value: unknown): value is LayoutModel {
  return isRecord(value) && isRecord(value.layout) && value.layout.type === "row";
}

export function placeholderWorkflowTab(): LayoutTabJson {
  return workflowTab({ id: PLACEHOLDER_WORKFLOW_TAB_ID, title: DEFAULT_WORKFLOW_TITLE });
}

function isWorkflowTabJson(value: unknown): boolean {
  return isRecord(value) && value.component === WORKFLOW_COMPONENT;
}

/**
 * A deep copy in which one placeholder stands where the first workflow tab
 * was (or first in the first group when there was none), so that the open
 * workflows land there whenever the layout is shown.
 */
export function normalizeLayoutModel(input: LayoutModel): LayoutModel {
  const model = cloneLayoutModel(input);
  let placed = false;
  let firstTabset: Record<string, unknown> | undefined;

  const visit = (node: unknown): void => {
    if (!isRecord(node) || !Array.isArray(node.children)) return;
    if (node.type === "tabset") {
      firstTabset ??= node;
      const kept: unknown[] = [];
      let selected = typeof node.selected === "number" ? node.selected : undefined;
      node.children.forEach((child: unknown, index: number) => {
        if (!isWorkflowTabJson(child)) {
          kept.push(child);
        } else if (!placed) {
          placed = true;
          kept.push(placeholderWorkflowTab());
        } else if (selected !== undefined && index < selected) {
          // The shown tab keeps being shown when a tab before it goes.
          selected -= 1;
        }
      });
      node.children = kept;
      if (selected !== undefined) node.selected = Math.min(selected, Math.max(0, kept.length - 1));
      return;
    }
    if (node.type === "row") {
      for (const child of node.children) visit(child);
    }
  };
  visit(model.layout);

  if (Array.isArray(model.borders)) {
    for (const border of model.borders) {
      if (isRecord(border) && Array.isArray(border.children)) {
        border.children = border.children.filter((child) => !isWorkflowTabJson(child));
      }
    }
  }

  if (!placed && firstTabset !== undefined) {
    const children = firstTabset.children as unknown[];
    firstTabset.children = [placeholderWorkflowTab(), ...children];
    if (typeof firstTabset.selected === "number") firstTabset.selected += 1;
  }
  return model;
}

/** The stored profiles that can be shown, each with a normalised model; junk is dropped. */
export function readLayoutProfiles(text: string | null): LayoutProfile[] {
  if (text === null) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  const profiles: LayoutProfile[] = [];
  for (const entry of parsed) {
    if (!isRecord(entry) || typeof entry.id !== "string" || typeof entry.name !== "string" || !isLayoutModel(entry.model)) {
      continue;
    }
    profiles.push({ ...(entry as LayoutProfile), model: normalizeLayoutModel(entry.model) });
  }
  return profiles;
}

/** A name no profile has: the wanted one, else the first free numbered form. */
export function uniqueLayoutName(profiles: readonly { name: string }[], wanted: string, now: () => number = Date.now): string {
  return uniqueName(profiles, wanted, CUSTOM_LAYOUT_NAME, now);
}

export function newLayoutProfileId(now: () => number = Date.now): string {
  return `layout-${randomId(6, now)}`;
}

export function createLayoutProfile(name: string, model: LayoutModel, now: Date = new Date()): LayoutProfile {
  const stamp = now.toISOString();
  return {
    createdAt: stamp,
    id: newLayoutProfileId(),
    model,
    name,
    schemaVersion: LAYOUT_SCHEMA_VERSION,
    updatedAt: stamp,
  };
}

export function buildLayoutExport(name: string, model: LayoutModel, now: Date = new Date()): LayoutExport {
  return {
    exportedAt: now.toISOString(),
    kind: LAYOUT_EXPORT_KIND,
    model,
    name,
    schemaVersion: LAYOUT_SCHEMA_VERSION,
  };
}

/** The text written into a layout file. */
export function layoutExportText(name: string, model: LayoutModel, now: Date = new Date()): string {
  return JSON.stringify(buildLayoutExport(name, model, now), null, 2);
}

/**
 * A layout file's name and normalised model. Accepts the export record and,
 * for layouts copied out of storage, a bare model. Throws on anything else.
 */
export function parseLayoutExport(text: string): ParsedLayoutFile {
  const value: unknown = JSON.parse(text);
  if (isRecord(value) && value.kind === LAYOUT_EXPORT_KIND && isLayoutModel(value.model)) {
    return {
      name: typeof value.name === "string" ? value.name : IMPORTED_LAYOUT_NAME,
      model: normalizeLayoutModel(value.model),
    };
  }
  if (isLayoutModel(value)) {
    return { name: IMPORTED_LAYOUT_NAME, model: normalizeLayoutModel(value) };
  }
  throw new Error(UNSUPPORTED_LAYOUT_MESSAGE);
}
