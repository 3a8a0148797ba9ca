import { act, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { i18n } from "../../i18n";
import { LogsPanel } from "./LogsPanel";

afterEach(async () => {
  await act(() => i18n.changeLanguage("en"));
});

describe("LogsPanel", () => {
  it.each([
    ["en", "Sample lines: the studio's own log is not shown here yet.", "[14:22:11] graph store hydrated from mock project"],
    ["zh-Hant", "範例內容：此處尚未顯示工作室本身的記錄。", "[14:22:11] 已從範例專案載入節點圖狀態"],
  ])("marks its fixed lines as a sample in %s", async (language, notice, line) => {
    await act(() => i18n.changeLanguage(language));
    const { container } = render(<LogsPanel />);
    expect(screen.getByRole("note").textContent).toBe(notice);
    expect([...container.querySelectorAll(".log-list p")].map((entry) => entry.textContent)).toContain(line);
  });
});
