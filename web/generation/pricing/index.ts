// Node prices: what a node or a Node Library entry costs and how it reads.
// The header, the Inspector and the Node Library reach prices only through
// these functions.

export { formatPrice } from "./format";
export {
  BUILTIN_PRICES,
  PRICE_RESOLUTIONS,
  isPerSecondKey,
  keyCost,
  nodePrice,
  nodePriceRange,
  normalizeResolution,
  priceKey,
  type PriceResolution,
  type PriceRow,
} from "./prices";
export {
  PRICING_NOT_A_LIST,
  PRICING_PATH,
  PRICING_REFRESH_FAILED,
  fetchPricing,
  pricingService,
  usePricingStore,
  type PricingState,
} from "./pricingStore";
export { FREE_PRICE, type PriceEntry, type PriceRange } from "./types";
