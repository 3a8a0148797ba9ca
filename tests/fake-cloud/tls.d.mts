export interface LoopbackCertificate {
  cert: Uint8Array;
  key: Uint8Array;
  caFile: string;
  remove(): Promise<void>;
}
export declare function makeLoopbackCertificate(options?: { dir?: string }): Promise<LoopbackCertificate>;
