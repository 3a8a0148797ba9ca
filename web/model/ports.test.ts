import { describe, expect, it, vi } from "vitest";

import { createPorts } from "./ports";

interface Selection {
  clear(): void;
  select(id: string): boolean;
}

describe("ports", () => {
  it("serve the idle parts until connected, and again once disconnected", () => {
    const ports = createPorts<Selection>({ clear: () => undefined, select: () => false });
    expect(ports.current().select("n1")).toBe(false);
    const select = vi.fn(() => true);
    const disconnect = ports.connect({ select });
    expect(ports.current().select("n1")).toBe(true);
    expect(select).toHaveBeenCalledWith("n1");
    disconnect();
    expect(ports.current().select("n1")).toBe(false);
  });

  it("leave a later connection in place when an earlier one is taken out", () => {
    const ports = createPorts<Partial<Selection>>({});
    const first = { clear: vi.fn(), select: vi.fn(() => true) };
    const second = { clear: vi.fn() };
    const disconnectFirst = ports.connect(first);
    const disconnectSecond = ports.connect(second);
    disconnectFirst();
    expect(ports.current().clear).toBe(second.clear);
    expect(ports.current().select).toBeUndefined();
    disconnectSecond();
    expect(ports.current()).toEqual({});
  });
});
