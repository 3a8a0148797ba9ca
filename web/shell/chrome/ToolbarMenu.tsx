import { Check, ChevronDown, type LucideIcon } from "lucide-react";
import { useEffect, useRef, useState } from "react";

import type { TextKey } from "../../i18n";
import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import type { ToolbarCommand } from "./toolbarCommands";

export interface ToolbarMenuChoices {
  heading: string;
  items: readonly { id: string; name: string }[];
  /** The id of the item in use, or null. */
  inUse: string | null;
  onChoose: (id: string) => void;
}

export interface ToolbarMenuProps<Id extends string> {
  actions: readonly ToolbarCommand<Id>[];
  choices?: ToolbarMenuChoices;
  icon: LucideIcon;
  labelKey: TextKey;
  /** Where the bar has no room for the label: it is kept for assistive technology and shown as the tooltip. */
  iconOnly?: boolean;
  onCommand: (command: ToolbarCommand<Id>) => void;
}

export function ToolbarMenu<Id extends string>({ actions, choices, icon: Icon, labelKey, iconOnly = false, onCommand }: ToolbarMenuProps<Id>) {
  const { t } = useSettingsTranslation();
  const [open, setOpen] = useState(false);
  const containerRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return undefined;
    const onPress = (event: PointerEvent) => {
      if (!(event.target instanceof Node) || !containerRef.current?.contains(event.target)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    document.addEventListener("pointerdown", onPress, true);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onPress, true);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const label = t(labelKey);
  const inUse = choices?.items.find((item) => item.id === choices.inUse);
  const items = choices?.items ?? [];

  return (
    <div ref={containerRef} className={open ? "toolbar-menu open" : "toolbar-menu"}>
      <button
        type="button"
        className={inUse ? "toolbar-menu-trigger in-use" : "toolbar-menu-trigger"}
        aria-haspopup="menu"
        aria-expanded={open}
        title={inUse ? `${label}: ${inUse.name}` : iconOnly ? label : undefined}
        onClick={() => setOpen((value) => !value)}
      >
        <Icon size={15} aria-hidden="true" />
        <span className="toolbar-menu-label">{inUse ? inUse.name : label}</span>
        <ChevronDown size={13} aria-hidden="true" className="toolbar-menu-chevron" />
      </button>
      {open ? (
        <div className="toolbar-menu-panel" role="menu" aria-label={label} data-zuvi-drag-region="false">
          {choices !== undefined && items.length > 0 ? (
            <>
              <div className="toolbar-menu-heading" role="presentation">
                {choices.heading}
              </div>
              {items.map((item) => {
                const chosen = item.id === choices.inUse;
                return (
                  <button
                    key={item.id}
                    type="button"
                    role="menuitemradio"
                    aria-checked={chosen}
                    className={chosen ? "toolbar-menu-choice selected" : "toolbar-menu-choice"}
                    onClick={() => {
                      setOpen(false);
                      choices.onChoose(item.id);
                    }}
                  >
                    {chosen ? (
                      <Check size={15} aria-hidden="true" className="toolbar-menu-check" />
                    ) : (
                      <span className="toolbar-menu-check" aria-hidden="true" />
                    )}
                    <strong>{item.name}</strong>
                  </button>
                );
              })}
              <div className="toolbar-menu-separator" role="separator" />
            </>
          ) : null}
          {actions.map((action) => {
            const ActionIcon = action.icon;
            return (
              <button
                key={action.id}
                type="button"
                role="menuitem"
                className="toolbar-menu-command"
                onClick={() => {
                  setOpen(false);
                  onCommand(action);
                }}
              >
                <ActionIcon size={15} aria-hidden="true" className="toolbar-menu-command-icon" />
                <span className="toolbar-menu-command-text">
                  <strong>{t(action.labelKey)}</strong>
                  <small>{t(action.hintKey)}</small>
                </span>
              </button>
            );
          })}
        </div>
      ) : null}
    </div>
  );
}
