import mark32 from "./brand/brand-mark-32.png";
import mark40 from "./brand/brand-mark-40.png";
import mark48 from "./brand/brand-mark-48.png";
import mark64 from "./brand/brand-mark-64.png";
import mark96 from "./brand/brand-mark-96.png";

const BRAND_MARK_SRCSET = `${mark32} 1x, ${mark40} 1.25x, ${mark48} 1.5x, ${mark64} 2x, ${mark96} 3x`;

/** The product's logo, sharp at every display density. */
export function BrandMark() {
  return (
    <img className="brand-mark" src={mark32} srcSet={BRAND_MARK_SRCSET} width={32} height={32} alt="" draggable={false} />
  );
}
