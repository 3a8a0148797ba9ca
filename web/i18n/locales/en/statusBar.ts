export const statusBar = {
  none: "None",
  ready: "Ready",
  tasksRunning: "{{count}} task running",
  tasksRunning_other: "{{count}} tasks running",
  workers: "GPU {{gpu}} / External {{external}} / {{available}} of {{online}} available",
  aria: {
    scale: "Interface scale",
    status: "Studio status",
  },
  scale: {
    decrease: "Decrease interface scale",
    increase: "Increase interface scale",
    title: "Ctrl + mouse wheel also changes the interface scale",
  },
  service: {
    available: "Service available",
    busy: "Service busy",
    connecting: "Connecting",
    offline: "Service offline",
    unreachable: "The generation service is not answering.",
  },
};
