/** A table of interface strings: groups nested by key, texts at the leaves. */
export interface TextTree {
  readonly [key: string]: string | TextTree;
}

/**
 * The same keys as an English group, every text free. Typing a translated
 * group with it makes a missing or extra key a compile error.
 */
export type Mirror<T> = T extends string ? string : { readonly [K in keyof T]: Mirror<T[K]> };
