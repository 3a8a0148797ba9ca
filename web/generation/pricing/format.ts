import type { Translate } from "../../i18n";
import type { PriceRange } from "./types";

/** The price as the user reads it; "" when unknown. The node header wraps it as an estimate. */
export function formatPrice(price: PriceRange | null | undefined, t: Translate, estimate = true): string {
  if (!price) return "";
  const text =
    price.min <= 0 && price.max <= 0
      ? t("pricing.free", { defaultValue: "Free" })
      : price.min === price.max
        ? t("pricing.credits", { defaultValue: "{{count}} credits", count: price.min })
        : t("pricing.creditRange", { defaultValue: "{{min}}-{{max}} credits", min: price.min, max: price.max });
  return estimate ? t("pricing.estimate", { defaultValue: "Est. {{price}}", price: text }) : text;
}
