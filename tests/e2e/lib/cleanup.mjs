// A test's cleanup that runs however the test's own work ended. A cleanup
// that fails fails the test, but never hides or replaces the work's own
// failure: a check that failed before its cleanup met the same broken state
// (a stalled page, a studio gone) is what the test reports first, with the
// cleanup's failure said after it.

/** `error`, with `also`'s failure said after its own first line. */
function withAlso(error, also) {
  const said = `(its cleanup failed too: ${also instanceof Error ? also.message : String(also)})`;
  if (error instanceof Error) {
    error.message = `${error.message}\n${said}`;
    return error;
  }
  return new Error(`${String(error)}\n${said}`, { cause: error });
}

/**
 * Runs `work`, then `cleanup` however `work` ended, and answers what `work`
 * answered. When `work` failed, that failure is thrown, whatever the
 * cleanup did; when only the cleanup failed, its failure is.
 */
export async function withCleanup(work, cleanup) {
  let value;
  try {
    value = await work();
  } catch (error) {
    try {
      await cleanup();
    } catch (cleanupError) {
      throw withAlso(error, cleanupError);
    }
    throw error;
  }
  await cleanup();
  return value;
}
