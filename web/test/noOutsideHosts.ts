// The unit tests run without the outside network. A host name other than the
// loopback's (an address written out passes too) fails at once here, as a name that does not exist fails, instead
// of going to the machine's resolver: without a network that can take many
// seconds to give up, the whole time inside the test that asked (and in a
// thread pool the test's file reads share). A test that reaches out by
// mistake still meets a failed lookup, only sooner, and its error names the
// host.
import dns from "node:dns";
import { isIP } from "node:net";

export const OUTSIDE_HOST_REFUSED = "the unit tests reach no outside host";

// An address written out needs no name server (a server told to listen on
// one still looks it up), and neither do the loopback's names.
const needsNoNameServer = (host: string): boolean => {
  const name = host.toLowerCase().replace(/\.$/, "");
  return isIP(name) !== 0 || name === "localhost" || name.endsWith(".localhost");
};

function refusal(host: string): NodeJS.ErrnoException {
  return Object.assign(new Error(`${OUTSIDE_HOST_REFUSED}: getaddrinfo ENOTFOUND ${host}`), {
    code: "ENOTFOUND",
    errno: -3008,
    syscall: "getaddrinfo",
    hostname: host,
  });
}

const installed = Symbol.for("zuvi.test.noOutsideHosts");

type Lookup = (hostname: string, ...rest: unknown[]) => unknown;
type PromisedLookup = (hostname: string, ...rest: unknown[]) => Promise<unknown>;

/** Makes lookups of names other than the loopback's fail at once, in this process. */
export function refuseOutsideHosts(): void {
  const marked = dns as unknown as Record<symbol, boolean>;
  if (marked[installed]) return;
  marked[installed] = true;

  const lookup = dns.lookup as unknown as Lookup;
  const guarded: Lookup = function (this: unknown, hostname, ...rest) {
    if (needsNoNameServer(String(hostname))) return lookup.call(this, hostname, ...rest);
    const callback = rest.at(-1);
    if (typeof callback === "function") process.nextTick(() => (callback as (error: Error) => void)(refusal(String(hostname))));
    return {};
  };
  (dns as unknown as { lookup: Lookup }).lookup = guarded;

  const promised = dns.promises.lookup as unknown as PromisedLookup;
  const guardedPromised: PromisedLookup = function (this: unknown, hostname, ...rest) {
    if (needsNoNameServer(String(hostname))) return promised.call(this, hostname, ...rest);
    return Promise.reject(refusal(String(hostname)));
  };
  (dns.promises as unknown as { lookup: PromisedLookup }).lookup = guardedPromised;
}
