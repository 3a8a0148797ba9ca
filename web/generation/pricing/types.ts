/** One element of the service's price list; either name member names a price key. */
export interface PriceEntry {
  readonly workflowName?: string | null;
  readonly nodeId?: string | null;
  /** Absent or null reads as "720p". */
  readonly resolution?: string | null;
  /** A number, or a numeric text. */
  readonly cost: number | string;
}

/** A price in credits; a fixed price has equal ends, a free one ends at 0. */
export interface PriceRange {
  readonly min: number;
  readonly max: number;
}

export const FREE_PRICE: PriceRange = { min: 0, max: 0 };
