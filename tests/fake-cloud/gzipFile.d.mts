export declare function gzipFile(source: string, target: string, mode?: number): Promise<{ size: number; sha256: string }>;
