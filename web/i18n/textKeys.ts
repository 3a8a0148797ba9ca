// Keys of the interface strings as types. A key is a dotted path to a text of
// the English table, so a mistyped key is a compile error wherever a text is
// looked up.

import type * as en from "./locales/en";

type PluralSuffix = "zero" | "one" | "two" | "few" | "many" | "other";

// A plural form is looked up by its base key ("tasksRunning" finds
// "tasksRunning_other" with a count), so the base is a key too.
type WithPluralBase<K extends string> = K extends `${infer Base}_${PluralSuffix}` ? K | Base : K;

/** Every dotted path from the root of `T` to one of its texts. */
export type TextKeyOf<T> = {
  [K in keyof T & string]: T[K] extends string ? WithPluralBase<K> : `${K}.${TextKeyOf<T[K]>}`;
}[keyof T & string];

/** A key of the English table. */
export type TextKey = TextKeyOf<typeof en>;

declare const catalogueKey: unique symbol;

/**
 * A key made from a node catalogue identifier. The catalogue's identifiers
 * are data, so these keys cannot be checked against the table; they are
 * looked up with the catalogue's own text as the default.
 */
export type CatalogueTextKey = string & { readonly [catalogueKey]: true };

export type TranslatableKey = TextKey | CatalogueTextKey;

/** Placeholder values, `count` for plural forms, `defaultValue` for a text the tables lack. */
export type TextOptions = Readonly<Record<string, unknown>>;

/** The lookup that components and plain code receive. */
export type Translate = (key: TranslatableKey, options?: TextOptions) => string;
