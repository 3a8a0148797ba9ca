// The workbench's state outside React: the docking model on show, the open
// workflows' tabs, the tab-strip rule, the filter on the user's actions and
// the deferred writes of built-in edits. The view only renders what this
// holds, so every rule here runs the same in tests and in the window.

import { Action, Actions, BorderNode, DockLocation, Model, TabNode, TabSetNode, type IJsonModel, type Node } from "flexlayout-react";

import { createBoundedDebounce, type BoundedDebounce } from "../../session";
import { deleteBuiltinLayout, writeBuiltinLayout } from "./builtinLayoutStore";
import {
  builtInLayout,
  MODE_CENTER_TABSET,
  workflowTab,
  workflowTabTitle,
  type LayoutModel,
  type WorkbenchMode,
  type WorkbenchWorkflow,
} from "./layoutModel";
import { modeLayoutModel } from "./modeLayout";
import { TIMELINE_COMPONENT, WORKFLOW_COMPONENT } from "./panels";
import { prepareLayoutModel } from "./prepareLayoutModel";

export const PERSIST_DELAY_MS = 250;
/** A splitter dragged for long is written this often while it moves. */
export const PERSIST_MAX_WAIT_MS = 2000;

export interface WorkbenchInputs {
  workflows: readonly WorkbenchWorkflow[];
  activeWorkflowId: string | null | undefined;
  mode: WorkbenchMode;
}

export interface WorkbenchCallbacks {
  onCloseWorkflow: (workflowId: string) => void;
  onSelectWorkflow: (workflowId: string) => void;
}

/** A tabset or a border bar: the two kinds of node that hold tabs. */
export type TabHolder = TabSetNode | BorderNode;

interface PendingWrite {
  model: Model;
  timer: BoundedDebounce;
}

function textMember(action: Action, key: string): string | undefined {
  const value: unknown = action.data[key];
  return typeof value === "string" ? value : undefined;
}

function isTabHolder(node: Node | undefined): node is TabHolder {
  return node instanceof TabSetNode || node instanceof BorderNode;
}

function isWorkflowTab(node: Node | undefined): node is TabNode {
  return node instanceof TabNode && node.getComponent() === WORKFLOW_COMPONENT;
}

export class WorkbenchController {
  private current: Model;
  private inputs: WorkbenchInputs;
  private callbacks: WorkbenchCallbacks;
  private persisting = true;
  /** The mode whose layout was last shown through the mode operations. */
  private shownMode: WorkbenchMode;
  private rememberedHolderId: string | undefined;
  private previousActiveId: string | null | undefined;
  private syncing = false;
  private readonly pending = new Map<WorkbenchMode, PendingWrite>();
  private readonly listeners = new Set<() => void>();
  private readonly onModelAction = (): void => this.afterAction();

  constructor(inputs: WorkbenchInputs, callbacks: WorkbenchCallbacks) {
    this.inputs = inputs;
    this.callbacks = callbacks;
    this.shownMode = inputs.mode;
    this.current = this.buildModeModel(inputs.mode);
    this.attach(this.current);
    this.afterShow();
  }

  get model(): Model {
    return this.current;
  }

  get mode(): WorkbenchMode {
    return this.shownMode;
  }

  get isPersisting(): boolean {
    return this.persisting;
  }

  /** Called on every change of the model and whenever another model is shown. */
  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  setCallbacks(callbacks: WorkbenchCallbacks): void {
    this.callbacks = callbacks;
  }

  /**
   * New inputs from the studio shell. A mode that changed without passing
   * through `showModeLayout` shows that mode's layout; every change brings
   * the workflow tabs up to date.
   */
  setInputs(inputs: WorkbenchInputs): void {
    const modeChanged = inputs.mode !== this.inputs.mode;
    this.inputs = inputs;
    if (modeChanged && inputs.mode !== this.shownMode) {
      this.showModeLayout(inputs.mode);
      return;
    }
    this.syncWorkflowTabs();
  }

  showModeLayout(mode: WorkbenchMode): void {
    this.shownMode = mode;
    this.persisting = true;
    this.show(this.buildModeModel(mode));
  }

  resetToModePreset(mode: WorkbenchMode): void {
    this.cancelPendingWrite(mode);
    deleteBuiltinLayout(mode);
    this.showModeLayout(mode);
  }

  /** Shows a custom layout; its edits stay in memory. A model that cannot be shown throws. */
  applyLayoutModel(layout: LayoutModel): void {
    const next = Model.fromJson(prepareLayoutModel(layout) as unknown as IJsonModel);
    this.persisting = false;
    this.show(next);
  }

  getLayoutModel(): LayoutModel {
    return this.current.toJson() as unknown as LayoutModel;
  }

  /**
   * The docking view asks before it acts for the user: closing an open
   * workflow's tab is the studio's decision, and selecting another
   * workflow's tab makes it the active one.
   */
  readonly filterAction = (action: Action): Action | undefined => {
    if (action.type === Actions.DELETE_TAB) {
      const id = textMember(action, "node");
      if (id !== undefined && this.isOpenWorkflow(id)) {
        this.callbacks.onCloseWorkflow(id);
        return undefined;
      }
    } else if (action.type === Actions.SELECT_TAB) {
      const id = textMember(action, "tabNode");
      if (id !== undefined && this.isOpenWorkflow(id) && id !== this.inputs.activeWorkflowId) {
        this.callbacks.onSelectWorkflow(id);
      }
    }
    return action;
  };

  isOpenWorkflow(id: string): boolean {
    return this.inputs.workflows.some((workflow) => workflow.id === id);
  }

  doAction(action: Action): unknown {
    return this.current.doAction(action);
  }

  /** Writes pending built-in edits at once (the view or the window is going away). */
  flushPendingWrites(): void {
    for (const [mode, write] of [...this.pending]) {
      write.timer.cancel();
      this.pending.delete(mode);
      writeBuiltinLayout(mode, write.model.toJson());
    }
  }

  // -------------------------------------------------------------------------

  private buildModeModel(mode: WorkbenchMode): Model {
    const { workflows, activeWorkflowId } = this.inputs;
    try {
      return Model.fromJson(prepareLayoutModel(modeLayoutModel(mode, workflows, activeWorkflowId)) as unknown as IJsonModel);
    } catch {
      // A stored edit the docking component cannot read is as good as none.
      return Model.fromJson(prepareLayoutModel(builtInLayout(mode, workflows, activeWorkflowId)) as unknown as IJsonModel);
    }
  }

  private attach(model: Model): void {
    model.addChangeListener(this.onModelAction);
  }

  private show(next: Model): void {
    this.current.removeChangeListener(this.onModelAction);
    this.current = next;
    this.attach(next);
    this.afterShow();
  }

  private afterShow(): void {
    const model = this.current;
    const { activeWorkflowId } = this.inputs;
    this.rememberedHolderId = (
      this.workflowHolder(activeWorkflowId) ??
      this.firstWorkflowTab()?.getParent() ??
      this.centreTabset() ??
      model.getFirstTabSet()
    )?.getId();
    this.runSync(() => this.syncTabStrips());
    this.syncWorkflowTabs();
    this.notify();
  }

  private afterAction(): void {
    this.runSync(() => this.syncTabStrips());
    if (this.persisting) {
      this.schedulePersist(this.shownMode, this.current);
    }
    this.notify();
  }

  private runSync(step: () => void): void {
    if (this.syncing) return;
    this.syncing = true;
    try {
      step();
    } finally {
      this.syncing = false;
    }
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }

  /** Writes the mode's latest model once edits pause, or at the bound while they go on. */
  private schedulePersist(mode: WorkbenchMode, model: Model): void {
    const waiting = this.pending.get(mode);
    if (waiting !== undefined) {
      waiting.model = model;
      waiting.timer.schedule();
      return;
    }
    const write: PendingWrite = {
      model,
      timer: createBoundedDebounce(
        () => {
          this.pending.delete(mode);
          writeBuiltinLayout(mode, write.model.toJson());
        },
        { quietMs: PERSIST_DELAY_MS, maxWaitMs: PERSIST_MAX_WAIT_MS },
      ),
    };
    this.pending.set(mode, write);
    write.timer.schedule();
  }

  private cancelPendingWrite(mode: WorkbenchMode): void {
    const write = this.pending.get(mode);
    if (write !== undefined) {
      write.timer.cancel();
      this.pending.delete(mode);
    }
  }

  /** A lone Timeline needs no tab strip: its own header is the handle. */
  private syncTabStrips(): void {
    const updates: { id: string; show: boolean }[] = [];
    this.current.visitNodes((node) => {
      if (!(node instanceof TabSetNode)) return;
      const tabs = node.getTabNodes();
      const loneTimeline = tabs.length === 1 && tabs[0]?.getComponent() === TIMELINE_COMPONENT;
      if (node.isEnableTabStrip() === loneTimeline) {
        updates.push({ id: node.getId(), show: !loneTimeline });
      }
    });
    for (const update of updates) {
      this.current.doAction(Actions.updateNodeAttributes(update.id, { enableTabStrip: update.show }));
    }
  }

  private workflowHolder(id: string | null | undefined): TabHolder | undefined {
    if (id === null || id === undefined) return undefined;
    const node = this.current.getNodeById(id);
    if (!(node instanceof TabNode)) return undefined;
    const parent = node.getParent();
    return isTabHolder(parent) ? parent : undefined;
  }

  private holderById(id: string | undefined): TabHolder | undefined {
    if (id === undefined) return undefined;
    const node = this.current.getNodeById(id);
    return isTabHolder(node) ? node : undefined;
  }

  /** The first workflow tab of the layout, depth first; then of the borders. */
  private firstWorkflowTab(): TabNode | undefined {
    const visit = (node: Node): TabNode | undefined => {
      if (isWorkflowTab(node)) return node;
      for (const child of node.getChildren()) {
        const found = visit(child);
        if (found) return found;
      }
      return undefined;
    };
    const root = this.current.getRootRow();
    const inLayout = root ? visit(root) : undefined;
    if (inLayout) return inLayout;
    let inBorder: TabNode | undefined;
    this.current.visitNodes((node) => {
      if (inBorder === undefined && isWorkflowTab(node) && node.getParent() instanceof BorderNode) inBorder = node;
    });
    return inBorder;
  }

  private centreTabset(): TabSetNode | undefined {
    const node = this.current.getNodeById(MODE_CENTER_TABSET[this.shownMode]);
    return node instanceof TabSetNode ? node : undefined;
  }

  private syncWorkflowTabs(): void {
    const model = this.current;
    const { workflows, activeWorkflowId } = this.inputs;
    const previousId = this.previousActiveId;

    const firstTab = this.firstWorkflowTab()?.getParent();
    const target =
      this.workflowHolder(activeWorkflowId) ??
      this.workflowHolder(previousId) ??
      this.holderById(this.rememberedHolderId) ??
      (isTabHolder(firstTab) ? firstTab : undefined) ??
      this.centreTabset() ??
      model.getFirstTabSet();

    let index = -1;
    if (target !== undefined && previousId !== null && previousId !== undefined) {
      const position = target.getChildren().findIndex((child) => child.getId() === previousId);
      if (position >= 0) index = position + 1;
    }

    this.rememberedHolderId = (this.workflowHolder(activeWorkflowId) ?? target)?.getId();

    for (const workflow of workflows) {
      const title = workflowTabTitle(workflow.title);
      const existing = model.getNodeById(workflow.id);
      if (existing === undefined) {
        if (target === undefined) continue;
        model.doAction(
          Actions.addTab(workflowTab(workflow), target.getId(), DockLocation.CENTER, index, workflow.id === activeWorkflowId),
        );
        if (index !== -1) index += 1;
      } else if (isWorkflowTab(existing) && existing.getAttributeOwn("name") !== title) {
        model.doAction(Actions.renameTab(workflow.id, title));
        model.doAction(
          Actions.updateNodeAttributes(workflow.id, { helpText: title, config: { workflowId: workflow.id } }),
        );
      }
    }

    const open = new Set(workflows.map((workflow) => workflow.id));
    const stale: string[] = [];
    model.visitNodes((node) => {
      if (isWorkflowTab(node) && !open.has(node.getId())) stale.push(node.getId());
    });
    for (const id of stale) model.doAction(Actions.deleteTab(id));

    const activeNode = activeWorkflowId ? model.getNodeById(activeWorkflowId) : undefined;
    if (activeNode instanceof TabNode) {
      const holder = activeNode.getParent();
      if (isTabHolder(holder)) {
        const shown = holder.getSelectedNode();
        const shouldSelect = activeWorkflowId !== previousId || shown === undefined || isWorkflowTab(shown);
        if (shouldSelect && shown !== activeNode) {
          model.doAction(Actions.selectTab(activeNode.getId()));
        }
        this.rememberedHolderId = holder.getId();
      }
    }

    this.previousActiveId = activeWorkflowId;
  }
}
