// Node prices: what a node or a Node Library entry costs and how it reads.
// The header, the Inspector and the Node Library reach prices only through
// these functions.

export { formatPrice } from "./format";
export { nodePrice, nodePriceRange } from "./prices";
export { usePricingStore, type PricingState } from "./pricingStore";
export { FREE_PRICE, type PriceEntry, type PriceRange } from "./types";
