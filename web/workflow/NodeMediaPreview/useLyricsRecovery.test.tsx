import { renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";

import { type OutputAsset } from "../../model";
import { useOutputsStore } from "../../outputs";
import { storeAuthTokens } from "../../shell";
import { DEMO_EMAIL, useFakeCloud } from "../../shell/api/testing/fakeCloud";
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
    const first = renderHook(() => songs.forEach((output, index) => useLyricsRecovery(`n${index}`, output, true)));
    await waitFor(async () => expect(await listRequests()).toBe(1));
    // By the time the delayed answer is in, any second request would have been sent.
    await new Promise((resolve) => setTimeout(resolve, 400));
    expect(await listRequests()).toBe(1);
    first.unmount();

    renderHook(() => useLyricsRecovery("n9", songs[0], true));
    await waitFor(async () => expect(await listRequests()).toBe(2));
  });
});
