// Width / height of media by URL as the window measured them, so that nodes
// made from a picture take its shape before the node has loaded it itself.

const ratios = new Map<string, string>();

export function rememberMediaAspectRatio(url: string | undefined, width: number, height: number): string | undefined {
  if (url === undefined || url === "" || !(width > 0) || !(height > 0)) return undefined;
  const text = `${width} / ${height}`;
  ratios.set(url, text);
  return text;
}

export function rememberImageAspectRatio(image: HTMLImageElement): string | undefined {
  return rememberMediaAspectRatio(image.currentSrc || image.src, image.naturalWidth, image.naturalHeight);
}

export function mediaAspectRatioFor(url: string | undefined): string | undefined {
  return url === undefined ? undefined : ratios.get(url);
}
