export declare function writeFileAtomically(file: string, content: string | Uint8Array, mode?: number): void;
