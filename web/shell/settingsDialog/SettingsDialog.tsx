// The modal settings window: a sidebar of five tabs and the active tab's
// page. Every change is applied and stored at once by the settings store;
// the dialog has no save or cancel step of its own.

import { X } from "lucide-react";
import { useEffect, useRef, useState, type ComponentType, type PointerEvent, type ReactNode } from "react";
import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import { StorageTab, type StorageSectionProps } from "../../session";
import { SETTINGS_OPEN_EVENT } from "../app/windowEvents";
import type { DeviceStatsSources } from "../statistics/deviceSources";
import type { ProfileUser } from "../statistics/ProfilePanel";
import { useGenerationStatsSource, type GenerationStatsSource } from "../statistics/useGenerationStatsSource";
import { AppearancePage } from "./AppearancePage";
import { ControlsPage } from "./ControlsPage";
import { GeneralPage } from "./GeneralPage";
import { FIRST_SETTINGS_TAB, settingsTabById, settingsTabs } from "./settingsTabs";
import { useShortcutRecorder, type ShortcutRecorder } from "./useShortcutRecorder";
import { UserPage } from "./UserPage";
import "../theme/theme.css";
import "./SettingsDialog.css";

export interface SettingsDialogProps {
  open: boolean;
  onClose(): void;
  /** The signed-in user, or the shell's placeholder user; only the user tab reads it. */
  user: ProfileUser;
  /** What the user tab's "This Device" figures count. */
  deviceStats: DeviceStatsSources;
  /** Another subsystem's section shown below the storage settings (the FFmpeg section), if any. */
  StorageSection?: ComponentType<StorageSectionProps> | null;
}

/**
 * The tab an open event asks for. An event without a tab keeps the current
 * one; any other value is taken as it is, so an unknown id marks no tab.
 */
function requestedTab(event: Event): string | null {
  const detail: unknown = (event as CustomEvent<unknown>).detail;
  if (detail === null || detail === undefined) return null;
  return typeof detail === "string" ? detail : "";
}

interface PageProps {
  tabId: string;
  open: boolean;
  user: ProfileUser;
  statsSource: GenerationStatsSource;
  deviceStats: DeviceStatsSources;
  recorder: ShortcutRecorder;
  StorageSection: ComponentType<StorageSectionProps> | null;
}

function ActivePage({ tabId, open, user, statsSource, deviceStats, recorder, StorageSection }: PageProps): ReactNode {
  switch (tabId) {
    case "user":
      return <UserPage user={user} statsSource={statsSource} deviceStats={deviceStats} />;
    case "general":
      return <GeneralPage />;
    case "storage":
      return <StorageTab open={open}>{StorageSection ? <StorageSection open={open} /> : null}</StorageTab>;
    case "appearance":
      return <AppearancePage />;
    case "controls":
      return <ControlsPage recorder={recorder} />;
    default:
      return null;
  }
}

export function SettingsDialog({ open, onClose, user, deviceStats, StorageSection = null }: SettingsDialogProps) {
  const { t } = useSettingsTranslation();
  const [activeTab, setActiveTab] = useState<string>(FIRST_SETTINGS_TAB.id);
  const recorder = useShortcutRecorder(open);
  const statsSource = useGenerationStatsSource(open);
  const dialogRef = useRef<HTMLElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  // Listens while closed too: the shell opens the dialog on the same event.
  useEffect(() => {
    const onOpenRequest = (event: Event) => {
      const tab = requestedTab(event);
      if (tab !== null) setActiveTab(tab);
    };
    window.addEventListener(SETTINGS_OPEN_EVENT, onOpenRequest);
    return () => window.removeEventListener(SETTINGS_OPEN_EVENT, onOpenRequest);
  }, []);

  useEffect(() => {
    if (!open) return undefined;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") closeRef.current();
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [open]);

  // Keyboard users start inside the dialog rather than on the studio behind it.
  useEffect(() => {
    if (open) dialogRef.current?.focus({ preventScroll: true });
  }, [open]);

  if (!open) return null;

  const headerTab = settingsTabById(activeTab) ?? FIRST_SETTINGS_TAB;
  const headerLabel = t(headerTab.labelKey);

  const onVeilPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onClose();
  };

  return (
    <div className="settings-backdrop" data-zuvi-drag-region="false" onPointerDown={onVeilPointerDown}>
      <section
        ref={dialogRef}
        className="settings-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={t("dialogLabel")}
        tabIndex={-1}
      >
        <aside className="settings-sidebar" aria-label={t("sidebarLabel")}>
          <div className="settings-sidebar-header">
            <strong>{t("dialogLabel")}</strong>
            <span>{t("productName")}</span>
          </div>
          <nav className="settings-tabs" aria-label={t("tabsLabel")}>
            {settingsTabs.map(({ id, labelKey, icon: Icon }) => (
              <button
                key={id}
                type="button"
                className={id === activeTab ? "settings-tab active" : "settings-tab"}
                aria-current={id === activeTab ? "page" : undefined}
                data-tab-id={id}
                onClick={() => setActiveTab(id)}
              >
                <Icon size={15} aria-hidden="true" />
                <span>{t(labelKey)}</span>
              </button>
            ))}
          </nav>
        </aside>
        <div className="settings-main">
          <header className="settings-header">
            <div className="settings-header-copy">
              <span className="settings-header-kicker">{headerLabel}</span>
              <h2 className="settings-header-title">{t("header.sectionSettings", { section: headerLabel })}</h2>
            </div>
            <button
              type="button"
              className="settings-close"
              aria-label={t("actions.close")}
              title={t("actions.close")}
              onClick={onClose}
            >
              <X size={16} aria-hidden="true" />
            </button>
          </header>
          <div className="settings-content">
            <ActivePage
              tabId={activeTab}
              open={open}
              user={user}
              statsSource={statsSource}
              deviceStats={deviceStats}
              recorder={recorder}
              StorageSection={StorageSection}
            />
          </div>
        </div>
      </section>
    </div>
  );
}
