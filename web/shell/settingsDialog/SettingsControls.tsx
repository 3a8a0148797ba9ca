// The controls the settings pages share: a titled section, a labelled
// drop-down list and an on/off switch.

import type { ReactNode } from "react";

export interface SettingsSectionProps {
  title: string;
  description?: string;
  /** Extra content at the right end of the title line. */
  actions?: ReactNode;
  children: ReactNode;
}

export function SettingsSection({ title, description, actions, children }: SettingsSectionProps) {
  return (
    <section className="settings-section">
      <div className="settings-section-title">
        <strong>{title}</strong>
        {description !== undefined && <span>{description}</span>}
        {actions !== undefined && <div className="settings-section-actions">{actions}</div>}
      </div>
      {children}
    </section>
  );
}

export interface SettingsOption {
  value: string;
  caption: string;
}

export interface SettingsSelectProps {
  caption: string;
  value: string;
  options: readonly SettingsOption[];
  onChange(value: string): void;
}

export function SettingsSelect({ caption, value, options, onChange }: SettingsSelectProps) {
  return (
    <label className="settings-field">
      <span className="settings-field-caption">{caption}</span>
      <select className="settings-field-select" value={value} onChange={(event) => onChange(event.target.value)}>
        {options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.caption}
          </option>
        ))}
      </select>
    </label>
  );
}

export interface SettingsToggleProps {
  caption: string;
  checked: boolean;
  onChange(checked: boolean): void;
}

export function SettingsToggle({ caption, checked, onChange }: SettingsToggleProps) {
  return (
    <button
      type="button"
      className={checked ? "settings-toggle active" : "settings-toggle"}
      aria-pressed={checked}
      onClick={() => onChange(!checked)}
    >
      <span className="settings-toggle-caption">{caption}</span>
      <span className="settings-toggle-knob round" aria-hidden="true" />
    </button>
  );
}
