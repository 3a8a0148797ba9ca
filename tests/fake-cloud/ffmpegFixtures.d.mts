export interface FixtureFile {
  path: string;
  size: number;
  sha256: string;
}
export declare const FFMPEG_WRAPPER_SCRIPT: string;
export declare const LARGE_FIXTURE_PADDING: number;
export declare function makeFfmpegDownloadFixtures(dir: string): Promise<{
  script: FixtureFile;
  large: FixtureFile;
  changed: FixtureFile;
  truncated: FixtureFile;
}>;
