import { KeyRound, LoaderCircle, ShieldCheck } from "lucide-react";
import { useState, type ChangeEvent, type FormEvent } from "react";

import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import { useSettingsStore } from "../settings/settingsStore";
import { BrandMark } from "./BrandMark";
import "./LoginScreen.css";

export const LOGIN_EMAIL_PLACEHOLDER = "you@example.com";

export interface LoginScreenProps {
  error: string | null;
  isLoading: boolean;
  onClearError: () => void;
  /** Resolves whether the sign-in succeeded. */
  onLogin: (email: string, password: string) => Promise<boolean>;
}

export function LoginScreen({ error, isLoading, onClearError, onLogin }: LoginScreenProps) {
  const { t } = useSettingsTranslation();
  const skin = useSettingsStore((state) => state.skin);
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const canSignIn = email.trim() !== "" && password !== "" && !isLoading;

  const edit = (setter: (value: string) => void) => (event: ChangeEvent<HTMLInputElement>) => {
    onClearError();
    setter(event.target.value);
  };

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!canSignIn) return;
    if (await onLogin(email.trim(), password)) setPassword("");
  };

  return (
    <main className={`auth-shell theme-${skin}`} data-zuvi-drag-region="">
      <section className="login-panel" aria-label={t("auth.aria.signIn")}>
        <div className="login-brand">
          <BrandMark />
          <div className="login-brand-copy">
            <strong className="login-brand-name">ZUVI Studio</strong>
            <span className="login-brand-subtitle">{t("auth.subtitle")}</span>
          </div>
        </div>
        <form className="login-form" onSubmit={(event) => void submit(event)}>
          <label className="login-field">
            <span>{t("auth.email")}</span>
            <input
              type="email"
              autoComplete="email"
              placeholder={LOGIN_EMAIL_PLACEHOLDER}
              value={email}
              disabled={isLoading}
              onChange={edit(setEmail)}
            />
          </label>
          <label className="login-field">
            <span>{t("auth.password")}</span>
            <input
              type="password"
              autoComplete="current-password"
              placeholder={t("auth.passwordPlaceholder")}
              value={password}
              disabled={isLoading}
              onChange={edit(setPassword)}
            />
          </label>
          {error ? <p className="login-error">{error}</p> : null}
          <button type="submit" className={isLoading ? "login-submit loading" : "login-submit"} disabled={!canSignIn}>
            {isLoading ? <LoaderCircle size={15} aria-hidden /> : <KeyRound size={15} aria-hidden />}
            {isLoading ? t("auth.signingIn") : t("auth.signIn")}
          </button>
        </form>
        <div className="login-meta">
          <span className="login-meta-secure">
            <ShieldCheck size={13} aria-hidden />
            {t("auth.secureAccount")}
          </span>
          <strong>{t("auth.productionApi")}</strong>
        </div>
      </section>
    </main>
  );
}
