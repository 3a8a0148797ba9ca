import { renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";

import { type OutputAsset, UNCONNECTED_OUTPUT_RECORDS } from "../../model";
import { useOutputsStore } from "../../outputs";
import { storeAuthTokens } from "../../shell";
import { DEMO_EMAIL, useFakeCloud } from "../../shell/api/testing/fakeCloud";
import { connectWorkflowPorts } from "../ports";
import { useLyricsRecovery } from "./useLyricsRecovery";

const cloud = useFakeCloud();
const listRequests = async () => (await cloud.control.requests({ path: "/assets/cache" })).length;

const song = (id: string): OutputAsset => ({ id, kind: "audio", name: `${id}.mp3`, url: `https://cdn.example/${id}.mp3` });

beforeEach(async () => {
  const { jwt, refreshToken } = await cloud.signIn();
  storeAuthTokens({ email: DEMO_EMAIL, jwt, refreshToken });
});

describe("lyrics recovery from the cloud list", () => {
  it("asks for the audio list once for all the nodes that miss their lyrics at the same moment, and again later", async () => {
    await cloud.control.setKnobs({ delays: { "/assets/cache": 200 } });
    const songs = [song("s1"), song("s2"), song("s3")];
    useOutputsStore.setState({ outputs: songs });
    // Each node looks its output up once the list has answered it: when all
    // three have, every request they made has been answered, so the service
    // has seen all of them.
    const lookedUp: string[] = [];
    const disconnect = connectWorkflowPorts({
      outputs: { ...UNCONNECTED_OUTPUT_RECORDS, find: (id) => (lookedUp.push(id), undefined) },
    });
    try {
      const first = renderHook(() => songs.forEach((output, index) => useLyricsRecovery(`n${index}`, output, true)));
      await waitFor(() => expect([...lookedUp].sort()).toEqual(["s1", "s2", "s3"]));
      expect(await listRequests()).toBe(1);
      first.unmount();

      renderHook(() => useLyricsRecovery("n9", songs[0], true));
      await waitFor(() => expect(lookedUp).toHaveLength(4));
      expect(await listRequests()).toBe(2);
    } finally {
      disconnect();
    }
  });
});
