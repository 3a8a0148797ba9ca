export declare function demoCloudItems(): Record<string, unknown>[];
export declare const assetRoutes: unknown[];
