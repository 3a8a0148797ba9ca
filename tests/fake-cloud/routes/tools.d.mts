export declare const FFMPEG_DOWNLOAD_NAME: string;
export declare const FFMPEG_DOWNLOAD_PATH: string;
export declare const toolRoutes: unknown[];
