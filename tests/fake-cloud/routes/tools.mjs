// The managed FFmpeg download, served like the media files of ./media.mjs
// (Content-Length, strong ETag, single byte ranges) with their knobs: a test
// registers the file served here under the name FFMPEG_DOWNLOAD_NAME,
// through `POST /__control/media`, with `pauseMs`, `pieceBytes`, `dropAfter`
// or `noLength` as it needs. The app reaches it over https only.

import { serveMedia } from "./media.mjs";

export const FFMPEG_DOWNLOAD_NAME = "ffmpeg-8.1.1-linux64.gz";
export const FFMPEG_DOWNLOAD_PATH = `/releases/tools/${FFMPEG_DOWNLOAD_NAME}`;

const serveDownload = (context) => serveMedia({ ...context, params: { name: FFMPEG_DOWNLOAD_NAME } });

export const toolRoutes = [
  { method: "GET", path: FFMPEG_DOWNLOAD_PATH, auth: false, handle: serveDownload },
  { method: "HEAD", path: FFMPEG_DOWNLOAD_PATH, auth: false, handle: serveDownload },
];
