// Which nodes are selected, and which one the Inspector shows.

import { clearSelectionIn, selectNodeIn } from "../graphEdits";
import { commitEdit, modelOf, type GraphSlice, type SelectionActions } from "./state";

export const selectionSlice: GraphSlice<SelectionActions> = (set, get) => ({
  clearSelection: () => commitEdit(set, get, clearSelectionIn(modelOf(get()))),

  selectNode: (nodeId, additive, baseSelection) => commitEdit(set, get, selectNodeIn(modelOf(get()), nodeId, additive, baseSelection)),

  setSelectedNodeId: (id) => set({ selectedNodeId: id }),
});
