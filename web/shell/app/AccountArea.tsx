import { CircleArrowUp, LoaderCircle, LogOut, Settings, WalletCards } from "lucide-react";
import { useEffect, useRef } from "react";

import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import type { StudioUser } from "../auth/studioUser";
import type { UpdateService } from "./studioServices";
import { isUpdateBusy, runUpdateAction, updateEntryTexts, useUpdateStateStore } from "./updateStateStore";
import "./appShell.css";

export type AccountUser = Pick<StudioUser, "credits" | "email" | "initials" | "name">;

export interface AccountAreaProps {
  user: AccountUser;
  open: boolean;
  onToggle(): void;
  onClose(): void;
  onRecharge(): void;
  onOpenSettings(): void;
  onLogout(): void;
  updates: UpdateService | null;
}

/** Credits with the digit grouping of the webview's own locale. */
export function formatCredits(credits: number): string {
  return new Intl.NumberFormat().format(credits);
}

function UpdateEntry({ updates }: { updates: UpdateService }) {
  const { t } = useSettingsTranslation();
  const state = useUpdateStateStore();
  const busy = isUpdateBusy(state.status);
  const { label, line } = updateEntryTexts(state, t);
  return (
    <div className="account-update">
      <button
        type="button"
        role="menuitem"
        className="account-menu-item account-update-action"
        disabled={busy}
        onClick={() => void runUpdateAction(updates)}
      >
        {busy ? <LoaderCircle size={15} className="account-spin" aria-hidden /> : <CircleArrowUp size={15} aria-hidden />}
        {label}
      </button>
      {/* Always there while the menu is open, with room for two lines: a
          line that came and went with each check would push the entries
          below it away from the pointer. */}
      <p
        className={state.status === "error" ? "account-update-status error" : "account-update-status"}
        title={line ?? undefined}
        aria-hidden={line ? undefined : true}
      >
        {line ?? "\u00a0"}
      </p>
    </div>
  );
}

/** The right cluster of the top bar: who is signed in, and the account menu. */
export function AccountArea({ user, open, onToggle, onClose, onRecharge, onOpenSettings, onLogout, updates }: AccountAreaProps) {
  const { t } = useSettingsTranslation();
  const summaryRef = useRef<HTMLDivElement>(null);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;
  const credits = t("account.credits", { count: formatCredits(user.credits) });

  useEffect(() => {
    if (!open) return undefined;
    const onPointerDown = (event: PointerEvent) => {
      if (event.target instanceof Node && summaryRef.current?.contains(event.target)) return;
      onCloseRef.current();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") onCloseRef.current();
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    document.addEventListener("keydown", onKeyDown);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      document.removeEventListener("keydown", onKeyDown);
    };
  }, [open]);

  return (
    <div
      ref={summaryRef}
      className={open ? "account-summary open" : "account-summary"}
      aria-label={t("account.aria.currentUser")}
    >
      <span className="account-credits">{credits}</span>
      <span className="account-name">{user.name}</span>
      <button
        type="button"
        className="account-avatar"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-label={t("account.aria.menu")}
        onClick={onToggle}
      >
        {user.initials}
      </button>
      {open ? (
        <div className="account-menu" role="menu" aria-label={t("account.aria.menu")} data-zuvi-drag-region="false">
          <div className="account-profile" aria-label={t("account.aria.profile")}>
            <span className="account-profile-initials" aria-hidden>
              {user.initials}
            </span>
            <div className="account-profile-copy">
              <span className="account-profile-label">{t("account.profile")}</span>
              <strong className="account-profile-name">{user.name}</strong>
              <span className="account-profile-email">{user.email}</span>
            </div>
          </div>
          <div className="account-balance">
            <span className="account-balance-label">{t("account.balance")}</span>
            <strong className="account-balance-value">{credits}</strong>
          </div>
          <button type="button" role="menuitem" className="account-menu-item account-recharge" onClick={onRecharge}>
            <WalletCards size={15} aria-hidden />
            {t("actions.recharge")}
          </button>
          <div className="account-menu-divider" role="separator" />
          {updates ? <UpdateEntry updates={updates} /> : null}
          <button type="button" role="menuitem" className="account-menu-item account-settings" onClick={onOpenSettings}>
            <Settings size={15} aria-hidden />
            {t("account.settings")}
          </button>
          <button type="button" role="menuitem" className="account-menu-item account-logout" onClick={onLogout}>
            <LogOut size={15} aria-hidden />
            {t("account.logout")}
          </button>
        </div>
      ) : null}
    </div>
  );
}
