export const actions = {
  close: "Close settings",
  edit: "Edit",
  cancel: "Cancel",
  recharge: "Recharge",
};
