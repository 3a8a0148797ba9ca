export declare function demoCloudItems(): Record<string, unknown>[];
export declare const assetRoutes: unknown[];
export declare const DEMO_TASKS: Record<string, Record<string, unknown>>;
