// The Inspector panel: the selected output's, clip's or node's card.

export { InspectorPanel } from "./InspectorPanel";
