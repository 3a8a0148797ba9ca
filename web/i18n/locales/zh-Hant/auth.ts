import type { Mirror } from "../../types";
import type { auth as en } from "../en/auth";

export const auth: Mirror<typeof en> = {
  email: "電子郵件",
  password: "密碼",
  passwordPlaceholder: "密碼",
  productionApi: "正式環境 API",
  secureAccount: "受保護的 ZUVI 帳號",
  signIn: "登入",
  signingIn: "登入中",
  subtitle: "登入以繼續",
  aria: {
    signIn: "ZUVI Studio 登入",
  },
};
