import { AudioLines, Boxes, FileText, Image, Video, type LucideProps } from "lucide-react";

const ICONS = { audio: AudioLines, image: Image, text: FileText, video: Video } as const;

/** The symbol of a media kind; anything else gets the generic one. */
export function KindIcon({ kind, ...props }: { kind: string | undefined } & LucideProps) {
  const Icon = kind !== undefined && Object.hasOwn(ICONS, kind) ? ICONS[kind as keyof typeof ICONS] : Boxes;
  return <Icon aria-hidden="true" {...props} />;
}
