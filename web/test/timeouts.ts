import { configure } from "@testing-library/react";

// The waits of findBy… and waitFor end a test that never reaches its state; on
// a loaded builder a dialog's first draw alone can take longer than their
// one-second default, so they share the test's own limit instead.
configure({ asyncUtilTimeout: 15_000 });
