// What the panel follows beyond its own rows: outputs written into this
// workflow, the panel's keys, and a press elsewhere clearing the selection.

import { useEffect, useRef, type RefObject } from "react";

import { useSettingsTranslation } from "../../i18n";
import { onProjectOutputWritten } from "../../model";
import { isTextEntryTarget } from "../../shell";
import { panelKeyCommand } from "./filesPanelModel";
import { useProjectClipboard } from "./projectClipboard";
import { ancestorIds, pathToId } from "./projectTree";
import { NO_SELECTION, onlySelected, setWith } from "./treeSelection";
import type { ProjectActions } from "./useProjectActions";
import type { ProjectTreeState, Status } from "./useProjectTree";

export function usePanelListeners(
  panel: RefObject<HTMLElement | null>,
  state: ProjectTreeState,
  actions: ProjectActions,
  setStatus: (kind: Status["kind"], text: string) => void,
): void {
  const { t } = useSettingsTranslation();
  // The listeners stay for the panel's life and read this render's values.
  const latest = useRef({ state, actions, setStatus, t });
  latest.current = { state, actions, setStatus, t };

  // Outputs written into this workflow show up selected.
  useEffect(
    () =>
      onProjectOutputWritten((written) => {
        const { state: current, setStatus: report, t: translate } = latest.current;
        if (current.tree === undefined) return;
        const id = pathToId(current.tree.root, written);
        if (id === undefined) return;
        void current.refetchTree().then(() => {
          current.setExpanded((before) => setWith(before, ...ancestorIds(id)));
          current.setSelection(onlySelected(id));
          report("info", translate("projects.states.outputSaved"));
        });
      }),
    [],
  );

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const { state: current, actions: act } = latest.current;
      const target = event.target;
      if (act.rename !== null || !(target instanceof Node) || panel.current?.contains(target) !== true) return;
      if (isTextEntryTarget(target)) return;
      const { selectedItems, everyNode, selection } = current;
      const command = panelKeyCommand(event, selectedItems.length, useProjectClipboard.getState().items.length);
      if (command === null) return;
      event.preventDefault();
      if (command === "copy") act.copy(selectedItems);
      else if (command === "paste") void act.paste(everyNode.find((node) => node.id === selection.activeId) ?? null);
      else void act.remove(selectedItems);
    };
    const onPointerDown = (event: PointerEvent) => {
      if (event.target instanceof Node && panel.current?.contains(event.target) === true) return;
      latest.current.state.setSelection(NO_SELECTION);
    };
    document.addEventListener("keydown", onKeyDown);
    document.addEventListener("pointerdown", onPointerDown);
    return () => {
      document.removeEventListener("keydown", onKeyDown);
      document.removeEventListener("pointerdown", onPointerDown);
    };
  }, [panel]);
}
