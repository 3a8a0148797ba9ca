export declare const PACKAGE_MTIME_SECONDS: number;
export declare function ffmpegOnPath(path?: string): string | null;
export interface FfmpegPackage {
  path: string;
  size: number;
  sha256: string;
  source: string;
}
export declare function ffmpegPackage(dir: string, options?: { ffmpeg?: string | null }): Promise<FfmpegPackage>;
