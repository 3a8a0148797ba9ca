/** A table of interface strings: groups nested by key, texts at the leaves. */
export interface TextTree {
  readonly [key: string]: string | TextTree;
}

/**
 * The same keys as an English group, every text free. Typing a translated
 * group with it makes a missing or extra key a compile error.
 */
export type Mirror<T> = T extends string ? string : { readonly [K in keyof T]: Mirror<T[K]> };

/**
 * Every key of an English group, at every depth, and any further keys. For
 * a group whose translation holds more than English needs: English falls
 * back to texts kept elsewhere that a translation must spell out.
 */
export type MirrorWithExtras<T> = T extends string
  ? string
  : { readonly [K in keyof T]: MirrorWithExtras<T[K]> } & TextTree;
