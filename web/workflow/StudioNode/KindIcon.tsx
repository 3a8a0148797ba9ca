import { AudioLines, Box, Image, Type, Video, type LucideProps } from "lucide-react";

const ICONS = { audio: AudioLines, image: Image, text: Type, video: Video } as const;

/** The icon of a media kind; a plain box for anything else. */
export function KindIcon({ kind, ...props }: { kind: string | undefined } & LucideProps) {
  const Icon = kind !== undefined && Object.hasOwn(ICONS, kind) ? ICONS[kind as keyof typeof ICONS] : Box;
  return <Icon aria-hidden="true" {...props} />;
}
