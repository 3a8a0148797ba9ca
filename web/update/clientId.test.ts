// @vitest-environment node
import { expect, it } from "vitest";

import { updateClientId } from "./clientId";

it("names code without a page by its fixed id", () => {
  expect(updateClientId()).toBe("studio-server-render");
});
