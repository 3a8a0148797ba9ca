export const textContextMenu = {
  copy: "Copy",
  cut: "Cut",
  paste: "Paste",
  selectAll: "Select All",
};
