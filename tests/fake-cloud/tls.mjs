// A certificate for https on 127.0.0.1, made with openssl when a server
// starts: a self-signed P-256 certificate that is its own CA, so a client
// trusts it through a CA file holding just that certificate.

import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

/** Resolves with {cert, key, caFile, remove()}; caFile names the certificate's PEM file. */
export async function makeLoopbackCertificate() {
  const dir = await mkdtemp(join(tmpdir(), "fake-cloud-tls-"));
  const caFile = join(dir, "cert.pem");
  const keyFile = join(dir, "key.pem");
  try {
    await run("openssl", [
      "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
      "-keyout", keyFile, "-out", caFile, "-days", "2", "-subj", "/CN=127.0.0.1",
      "-addext", "subjectAltName=IP:127.0.0.1",
    ]);
    const [cert, key] = await Promise.all([readFile(caFile), readFile(keyFile)]);
    return { cert, key, caFile, remove: () => rm(dir, { recursive: true, force: true }) };
  } catch (error) {
    await rm(dir, { recursive: true, force: true });
    throw error;
  }
}
