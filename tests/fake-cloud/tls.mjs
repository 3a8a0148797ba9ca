// A certificate for https on 127.0.0.1, made with openssl: a self-signed P-256
// certificate that is its own CA, so a client trusts it through a CA file
// holding just that certificate. Made afresh for each server in a temporary
// folder, or kept in a folder of the caller's and used again while it has
// time left, so that a client told once to trust it (an application build
// that names the file) keeps trusting it.

import { execFile } from "node:child_process";
import { X509Certificate } from "node:crypto";
import { mkdir, mkdtemp, readFile, rename, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

const TEMPORARY_DAYS = 2;
const KEPT_DAYS = 825;
/** A kept certificate with less time left than this is made again. */
const RENEW_BEFORE_MS = 30 * 24 * 3600 * 1000;

async function makeCertificate(dir, days) {
  // Made beside the kept files and moved over them only once both are whole.
  const caFile = join(dir, "cert.pem.new");
  const keyFile = join(dir, "key.pem.new");
  await run("openssl", [
    "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
    "-keyout", keyFile, "-out", caFile, "-days", String(days), "-subj", "/CN=127.0.0.1",
    "-addext", "subjectAltName=IP:127.0.0.1",
  ]);
  await rename(keyFile, join(dir, "key.pem"));
  await rename(caFile, join(dir, "cert.pem"));
}

/** The kept pair when it is readable, for 127.0.0.1 and not about to expire; else null. */
async function usableKept(dir) {
  try {
    const [cert, key] = await Promise.all([readFile(join(dir, "cert.pem")), readFile(join(dir, "key.pem"))]);
    const parsed = new X509Certificate(cert);
    if (!parsed.checkIP("127.0.0.1")) return null;
    if (Date.parse(parsed.validTo) - Date.now() < RENEW_BEFORE_MS) return null;
    return { cert, key };
  } catch {
    return null;
  }
}

/**
 * Resolves with {cert, key, caFile, remove()}; caFile names the certificate's
 * PEM file. With `dir` the pair is kept there (made when missing or expiring)
 * and remove() leaves it; without, it lives in a temporary folder that
 * remove() deletes.
 */
export async function makeLoopbackCertificate({ dir } = {}) {
  if (dir !== undefined) {
    await mkdir(dir, { recursive: true, mode: 0o700 });
    let pair = await usableKept(dir);
    if (pair === null) {
      await makeCertificate(dir, KEPT_DAYS);
      pair = await usableKept(dir);
      if (pair === null) throw new Error(`the certificate made in ${dir} cannot be used`);
    }
    return { ...pair, caFile: join(dir, "cert.pem"), remove: async () => {} };
  }
  const temporary = await mkdtemp(join(tmpdir(), "fake-cloud-tls-"));
  try {
    await makeCertificate(temporary, TEMPORARY_DAYS);
    const [cert, key] = await Promise.all([readFile(join(temporary, "cert.pem")), readFile(join(temporary, "key.pem"))]);
    return { cert, key, caFile: join(temporary, "cert.pem"), remove: () => rm(temporary, { recursive: true, force: true }) };
  } catch (error) {
    await rm(temporary, { recursive: true, force: true });
    throw error;
  }
}
