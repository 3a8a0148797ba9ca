export interface InfoRowProps {
  label: string;
  value: string;
  /** The value's tooltip; the value itself by default, so that a cut-off value can still be read. */
  title?: string;
  /** A tooltip for the whole row, explaining what the value measures. */
  rowTitle?: string;
}

/** One label and value pair of a card; lives inside a `<dl>`. */
export function InfoRow({ label, value, title, rowTitle }: InfoRowProps) {
  return (
    <div className="inspector-row" title={rowTitle}>
      <dt className="inspector-row-label">{label}</dt>
      <dd className="inspector-row-value" title={title ?? value}>
        {value}
      </dd>
    </div>
  );
}
