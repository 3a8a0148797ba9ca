import {
  Actions,
  I18nLabel,
  Layout,
  TabSetNode,
  type BorderNode,
  type ILayoutApi,
  type ITabRenderValues,
  type ITabSetRenderValues,
  type TabNode,
} from "flexlayout-react";
import "flexlayout-react/style/dark.css";
import {
  Suspense,
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type DragEvent as ReactDragEvent,
  type Ref,
  type RefObject,
} from "react";

import "../theme/theme.css";
import "./workbench.css";
import type { TextKey } from "../../i18n";
import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import { applyLayoutProfileOnFirstEntry } from "./layoutCommands";
import type { LayoutModel, WorkbenchMode, WorkbenchWorkflow } from "./layoutModel";
import { EMPTY_PANEL_CHROME, PanelChromeContext, type PanelChrome } from "./PanelChromeContext";
import { PanelMenu } from "./PanelMenu";
import { addPanelToGroup, panelMenuEntries, toggleMaximized, type PanelMenuEntry } from "./panelMenu";
import { PanelMenuButton } from "./PanelMenuButton";
import { PanelPlaceholder } from "./PanelPlaceholder";
import { panelRegistryVersion, registeredPanel, subscribePanelRegistry } from "./panelRegistry";
import { isPanelId, panelTitleKey, WORKFLOW_COMPONENT } from "./panels";
import { WorkbenchController } from "./workbenchController";

/** The handle through which the studio shell and the Layout menu drive the workbench. */
export interface WorkbenchHandle {
  showModeLayout: (mode: WorkbenchMode) => void;
  resetToModePreset: (mode: WorkbenchMode) => void;
  /** Throws when the model cannot be shown; the caller reports it. */
  applyLayoutModel: (model: LayoutModel) => void;
  getLayoutModel: () => LayoutModel;
  /** Writes the layout edits still waiting for their pause (the window is closing). */
  flushPendingWrites: () => void;
}

export interface WorkbenchProps {
  /** The open workflows in tab order; only `id` and `title` are read. */
  workflows: readonly WorkbenchWorkflow[];
  activeWorkflowId: string | null;
  mode: WorkbenchMode;
  /** The workflows whose tabs carry the mark of unsaved changes. */
  modifiedWorkflowIds?: readonly string[];
  onCloseWorkflow: (workflowId: string) => void;
  onSelectWorkflow: (workflowId: string) => void;
  ref?: Ref<WorkbenchHandle>;
}

// The docking component's own labels that the studio translates.
const LABEL_KEYS: Readonly<Record<string, TextKey>> = {
  [I18nLabel.Close_Tab]: "workspace.tabs.close",
  [I18nLabel.Close_Tabset]: "workspace.tabs.closeTabset",
  [I18nLabel.Maximize]: "workspace.tabs.maximize",
  [I18nLabel.Move_Tabs]: "workspace.tabs.moveTab",
  [I18nLabel.Move_Tabset]: "workspace.tabs.moveTabset",
  [I18nLabel.Overflow_Menu_Tooltip]: "workspace.tabs.hidden",
  [I18nLabel.Restore]: "workspace.tabs.restore",
};

interface OpenMenu {
  holderId: string;
  anchor: DOMRect;
}

type OpenMenuFn = (holderId: string, anchor: DOMRect) => void;

const NO_MODIFIED_WORKFLOWS: readonly string[] = [];

export function Workbench({
  workflows,
  activeWorkflowId,
  mode,
  modifiedWorkflowIds = NO_MODIFIED_WORKFLOWS,
  onCloseWorkflow,
  onSelectWorkflow,
  ref,
}: WorkbenchProps) {
  const { t, i18n } = useSettingsTranslation();
  const closeRef = useRef(onCloseWorkflow);
  const selectRef = useRef(onSelectWorkflow);
  closeRef.current = onCloseWorkflow;
  selectRef.current = onSelectWorkflow;

  const [controller] = useState(
    () =>
      new WorkbenchController(
        { workflows, activeWorkflowId, mode },
        {
          onCloseWorkflow: (id) => closeRef.current(id),
          onSelectWorkflow: (id) => selectRef.current(id),
        },
      ),
  );
  const model = useSyncExternalStore(controller.subscribe, () => controller.model);
  const layoutRef = useRef<ILayoutApi>(null);
  const [menu, setMenu] = useState<OpenMenu | null>(null);

  const workflowsKey = JSON.stringify(workflows.map((workflow) => [workflow.id, workflow.title]));
  useLayoutEffect(() => {
    controller.setInputs({ workflows, activeWorkflowId, mode });
    // The key stands for the list's content, which is what matters here.
  }, [controller, workflowsKey, activeWorkflowId, mode]);

  useEffect(() => () => controller.flushPendingWrites(), [controller]);

  const handle = useMemo<WorkbenchHandle>(
    () => ({
      showModeLayout: (next) => {
        setMenu(null);
        controller.showModeLayout(next);
      },
      resetToModePreset: (next) => {
        setMenu(null);
        controller.resetToModePreset(next);
      },
      applyLayoutModel: (layout) => {
        setMenu(null);
        controller.applyLayoutModel(layout);
      },
      getLayoutModel: () => controller.getLayoutModel(),
      flushPendingWrites: () => controller.flushPendingWrites(),
    }),
    [controller],
  );
  useImperativeHandle(ref, () => handle, [handle]);

  useEffect(() => {
    // Deferred so that the studio's own entry message is already set.
    queueMicrotask(() => applyLayoutProfileOnFirstEntry({ getWorkbench: () => handle, getMode: () => controller.mode }));
  }, [controller, handle]);

  const openMenu = useCallback<OpenMenuFn>((holderId, anchor) => setMenu({ holderId, anchor }), []);

  const runEntry = useCallback(
    (holderId: string, entry: PanelMenuEntry) => {
      const current = controller.model;
      switch (entry.kind) {
        case "maximize":
          toggleMaximized(current, holderId);
          break;
        case "add":
          addPanelToGroup(current, holderId, entry.panel, entry.borderTabId);
          break;
        case "close":
          if (controller.isOpenWorkflow(entry.tabId)) closeRef.current(entry.tabId);
          else current.doAction(Actions.deleteTab(entry.tabId));
          break;
        default:
          break;
      }
    },
    [controller],
  );

  const translateLabel = useCallback(
    (text: string) => {
      const key = LABEL_KEYS[text];
      return key === undefined ? text : t(key);
    },
    // The language is read through `t`; a new language must give a new function.
    [t, i18n.language],
  );

  const modifiedKey = modifiedWorkflowIds.join("\n");
  const modified = useMemo(() => new Set(modifiedKey === "" ? [] : modifiedKey.split("\n")), [modifiedKey]);

  const renderTab = useCallback(
    (node: TabNode, values: ITabRenderValues) => {
      const component = node.getComponent();
      if (component === WORKFLOW_COMPONENT) {
        if (!modified.has(node.getId())) return;
        const label = t("workspace.tabs.modified");
        values.leading = <span className="workflow-tab-modified" role="img" aria-label={label} title={label} />;
        return;
      }
      if (!isPanelId(component)) return;
      const title = t(panelTitleKey(component));
      values.content = title;
      (values as ITabRenderValues & { name?: string }).name = title;
    },
    [t, i18n.language, modified],
  );

  const renderTabSet = useCallback(
    (node: TabSetNode | BorderNode, values: ITabSetRenderValues) => {
      values.buttons.push(<PanelMenuButton key="panel-menu" holderId={node.getId()} onOpen={openMenu} />);
    },
    [openMenu],
  );

  const factory = useCallback(
    (node: TabNode) => <PanelHost node={node} controller={controller} layoutRef={layoutRef} openMenu={openMenu} />,
    [controller, openMenu],
  );

  const menuEntries = menu === null ? [] : panelMenuEntries(controller.model, menu.holderId);

  return (
    <section className="workspace-layout">
      <Layout
        ref={layoutRef}
        model={model}
        factory={factory}
        onAction={controller.filterAction}
        onRenderTab={renderTab}
        onRenderTabSet={renderTabSet}
        i18nTranslator={translateLabel}
        realtimeResize
        supportsPopout={false}
      />
      {menu !== null && menuEntries.length > 0 ? (
        <PanelMenu
          entries={menuEntries}
          anchor={menu.anchor}
          onClose={() => setMenu(null)}
          onChoose={(entry) => runEntry(menu.holderId, entry)}
        />
      ) : null}
    </section>
  );
}

interface PanelHostProps {
  node: TabNode;
  controller: WorkbenchController;
  layoutRef: RefObject<ILayoutApi | null>;
  openMenu: OpenMenuFn;
}

/** The holder id of a tab whose group hides its tab strip, else "". */
function hiddenStripHolder(node: TabNode): string {
  const parent = node.getParent();
  return parent instanceof TabSetNode && !parent.isEnableTabStrip() ? parent.getId() : "";
}

function PanelHost({ node, controller, layoutRef, openMenu }: PanelHostProps) {
  const { t } = useSettingsTranslation();
  useSyncExternalStore(subscribePanelRegistry, panelRegistryVersion);
  const holderId = useSyncExternalStore(controller.subscribe, () => hiddenStripHolder(node));
  const dragHint = t("workspace.tabs.dragPanel");

  const chrome = useMemo<PanelChrome>(() => {
    if (holderId === "") return EMPTY_PANEL_CHROME;
    return {
      dragHint,
      menu: <PanelMenuButton holderId={holderId} className="tool" onOpen={openMenu} />,
      onDragStart: (event: DragEvent | ReactDragEvent) => {
        const native = "nativeEvent" in event ? event.nativeEvent : event;
        layoutRef.current?.moveTabWithDragAndDrop(native, node);
      },
    };
  }, [holderId, dragHint, openMenu, layoutRef, node]);

  const component = node.getComponent();
  if (!isPanelId(component)) return null;
  const Panel = registeredPanel(component);
  return (
    <PanelChromeContext.Provider value={chrome}>
      {/* A view still loading leaves its panel empty for that moment, not the whole studio. */}
      <Suspense fallback={null}>{Panel ? <Panel /> : <PanelPlaceholder panel={component} />}</Suspense>
    </PanelChromeContext.Provider>
  );
}
