export interface FfmpegPackage {
  path: string;
  size: number;
  sha256: string;
  source: string;
}
export declare function ffmpegPackage(dir: string, options?: { ffmpeg?: string | null }): Promise<FfmpegPackage>;
