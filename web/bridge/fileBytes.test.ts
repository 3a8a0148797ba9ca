import { describe, expect, it } from "vitest";

import { fileBytesReply, installHostMock } from "../test/hostMock";
import { decodeFileBlob, decodeFileBytes, MALFORMED_FILE_REPLY } from "./fileBytes";
import * as bridge from "./index";

// Copied into this realm's Uint8Array, so that strict equality compares content only.
const text = (value: string) => Uint8Array.from(new TextEncoder().encode(value));

describe("a file's bytes as the shell answers them", () => {
  // Contents that look like the frame's own parts must come back unchanged.
  const contents: [string, Uint8Array][] = [
    ["empty", new Uint8Array()],
    ["every byte value", Uint8Array.from({ length: 256 }, (_, index) => index)],
    ["line feeds and a record-like tail", text('{"peaks":[1]}\n{"name":"x","contentType":"y","sizeBytes":1}\n')],
  ];

  it.each(contents)("gives back %s byte for byte, from memory and from a Blob", async (_label, content) => {
    const reply = fileBytesReply("café 流.wav", content, "audio/wav");
    const inMemory = decodeFileBytes(reply);
    expect(inMemory).toStrictEqual({ name: "café 流.wav", bytes: content, contentType: "audio/wav", sizeBytes: content.length });
    // A view of the reply, not a copy.
    expect(inMemory.bytes.buffer).toBe(reply);

    const asBlob = await decodeFileBlob(new Blob([reply]));
    expect({ ...asBlob, blob: undefined }).toStrictEqual({ name: "café 流.wav", blob: undefined, contentType: "audio/wav", sizeBytes: content.length });
    expect(asBlob.blob.type).toBe("audio/wav");
    expect(new Uint8Array(await asBlob.blob.arrayBuffer())).toStrictEqual(content);
  });

  it.each([
    ["no line feed", text('{"name":"a","contentType":"b","sizeBytes":1}')],
    ["a tail that is not JSON", text("abc\nnot json")],
    ["a record without its size", text('abc\n{"name":"a","contentType":"b"}')],
    ["a record with a numeric name", text('abc\n{"name":1,"contentType":"b","sizeBytes":3}')],
  ])("refuses %s", async (_label, reply) => {
    expect(() => decodeFileBytes(reply.slice().buffer)).toThrow(MALFORMED_FILE_REPLY);
    await expect(decodeFileBlob(new Blob([reply]))).rejects.toThrow(MALFORMED_FILE_REPLY);
  });
});

describe("readOutputFileBlob", () => {
  it("asks the shell for a Blob and gives the file typed with its content type", async () => {
    const host = installHostMock({ strict: true });
    host.reply("read_output_file", fileBytesReply("clip.mp4", [0, 1, 2, 3], "video/mp4"));
    const file = await bridge.readOutputFileBlob("/w/outputs/clip.mp4");
    expect(host.lastCall("read_output_file")).toMatchObject({ wire: { path: "/w/outputs/clip.mp4" }, blobReply: true });
    expect(file).toMatchObject({ name: "clip.mp4", contentType: "video/mp4", sizeBytes: 4 });
    expect(file.blob.type).toBe("video/mp4");
    expect(Array.from(new Uint8Array(await file.blob.arrayBuffer()))).toEqual([0, 1, 2, 3]);
  });

  it("passes the shell's refusal on unchanged", async () => {
    const host = installHostMock();
    host.fail("read_output_file", "Only output files can be read here.");
    await expect(bridge.readOutputFileBlob("/w/outputs")).rejects.toBe("Only output files can be read here.");
  });
});

describe("importWorkflowMedia with a dropped file", () => {
  it("sends the File itself as the raw body, never its bytes as numbers", async () => {
    const host = installHostMock();
    host.reply("import_workflow_bytes", "/w/inputs/ab.mp4");
    const dropped = new File([new Uint8Array(70 * 1024)], "clip.mp4", { type: "video/mp4" });
    await expect(bridge.importWorkflowMedia("/w/a.zvw", "clip.mp4", null, dropped)).resolves.toBe("/w/inputs/ab.mp4");
    const call = host.lastCall("import_workflow_bytes");
    expect(call.blob).toBe(dropped);
    expect(call.wire).toBeNull();
    expect(call.headers).toStrictEqual({ "x-workflow-import": '["/w/a.zvw","clip.mp4"]' });
  });
});
