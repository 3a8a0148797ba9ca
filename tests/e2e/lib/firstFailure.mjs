// A reporter for node's test runner that writes when a file's first failure
// came, as "<ms since the epoch> <test name>": the desktop runner
// (tests/e2e/run.sh) gives a file a second run only for a fault of the web
// engine that came no later than that.
export default async function* firstFailure(source) {
  let noted = false;
  for await (const event of source) {
    if (event.type === "test:fail" && !noted) {
      noted = true;
      yield `${Date.now()} ${String(event.data.name).replace(/\s+/g, " ")}\n`;
    }
  }
}
