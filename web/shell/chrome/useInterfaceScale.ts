import { UI_SCALE_STEP } from "./uiScale";
import { useUiScaleStore } from "./uiScaleStore";
import { useUiScaleWheel } from "./uiScaleWheel";

export interface InterfaceScale {
  uiScale: number;
  onDecreaseUiScale: () => void;
  onIncreaseUiScale: () => void;
}

/**
 * The scale and its two buttons for the status bar; the caller also carries
 * the Ctrl + wheel gesture for as long as it is mounted.
 */
export function useInterfaceScale(): InterfaceScale {
  useUiScaleWheel();
  const uiScale = useUiScaleStore((state) => state.uiScale);
  const changeUiScale = useUiScaleStore((state) => state.changeUiScale);
  return {
    uiScale,
    onDecreaseUiScale: () => changeUiScale(-UI_SCALE_STEP),
    onIncreaseUiScale: () => changeUiScale(UI_SCALE_STEP),
  };
}
