import type { Mirror } from "../../types";
import type { pricing as en } from "../en/pricing";

export const pricing: Mirror<typeof en> = {
  creditRange: "{{min}}-{{max}} 點",
  credits: "{{count}} 點",
  estimate: "預估 {{price}}",
  free: "免費",
};
