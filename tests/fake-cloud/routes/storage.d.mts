export declare const STORAGE_MEDIA: Record<string, { contentType: string; inputs: string[]; output: string[] }>;
export declare function storageMedia(key: string): Promise<Uint8Array>;
export declare function storageUrl(baseUrl: string, key: string): string;
export declare const storageRoutes: unknown[];
export declare function storageHas(state: unknown, key: string): boolean;
export declare function prepareStorageMedia(options?: { cacheDir?: string }): Promise<void>;
