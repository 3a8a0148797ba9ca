// Who is signed in, and the credit balance.

import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import { setStatusLine, statusText } from "../app/statusLineStore";
import type { StudioUser } from "../auth/studioUser";
import "../theme/theme.css";
import "./statistics.css";

export type ProfileUser = Pick<StudioUser, "credits" | "email" | "initials" | "name">;

export function ProfilePanel({ user }: { user: ProfileUser }) {
  const { t } = useSettingsTranslation();
  return (
    <div className="settings-profile-panel">
      <div className="settings-user-avatar" aria-hidden="true">
        {user.initials}
      </div>
      <div className="settings-profile-copy">
        <span className="settings-profile-caption">{t("user.nickname")}</span>
        <strong className="settings-profile-name">{user.name}</strong>
        <small className="settings-profile-email">{user.email}</small>
      </div>
      <div className="settings-credit-box">
        <span className="settings-profile-caption">{t("user.balance")}</span>
        <strong className="settings-credit-amount">{t("user.credits", { count: user.credits.toLocaleString() })}</strong>
        {/* Like the account menu's entry, this only acknowledges the request on the status line. */}
        <button
          type="button"
          className="settings-credit-recharge"
          onClick={() => setStatusLine(statusText("account.status.rechargeRequested"))}
        >
          {t("actions.recharge")}
        </button>
      </div>
    </div>
  );
}
