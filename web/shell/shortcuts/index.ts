export * from "./shortcuts";
