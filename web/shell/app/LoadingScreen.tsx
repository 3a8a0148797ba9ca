import { LoaderCircle } from "lucide-react";

import { BrandMark } from "../auth/BrandMark";
import { useSettingsStore } from "../settings/settingsStore";
import "../theme/theme.css";
import "./appShell.css";

export interface LoadingScreenProps {
  label: string;
  detail: string;
}

/** The screen of start-up and of the workspace restore; the whole of it moves the window. */
export function LoadingScreen({ label, detail }: LoadingScreenProps) {
  const skin = useSettingsStore((state) => state.skin);
  return (
    <main className={`auth-shell loading-shell theme-${skin}`} aria-busy="true" data-zuvi-drag-region="deep">
      <section className="loading-stage" aria-label={label}>
        <div className="loading-brand">
          <BrandMark />
          <strong className="loading-brand-name">ZUVI Studio</strong>
          <span className="loading-brand-label">{label}</span>
        </div>
        <div className="loading-indicator" aria-hidden="true">
          <LoaderCircle size={18} />
          <span className="loading-indicator-bar" />
        </div>
        <p className="loading-detail">{detail}</p>
      </section>
    </main>
  );
}
