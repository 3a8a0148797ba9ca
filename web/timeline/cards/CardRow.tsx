export interface CardRowProps {
  label: string;
  /** Rows without a value are left out. */
  value: string | undefined;
  /** The value's tooltip; the value itself by default, so that a cut-off value can still be read. */
  title?: string;
}

export function CardRow({ label, value, title }: CardRowProps) {
  if (value === undefined || value === "") return null;
  return (
    <div className="inspector-row">
      <dt className="inspector-row-label">{label}</dt>
      <dd className="inspector-row-value" title={title ?? value}>
        {value}
      </dd>
    </div>
  );
}
