// The recorder and uploader of meeting audio as the web client sees them: one object per API client,
// the host's commands and events inside the desktop host, a stand-in that records nothing elsewhere.
import { IN_NATIVE_SHELL } from "./bridge/shell";
import { RecorderBridge } from "./recorderBridge";
import type { Recorder } from "./recorderTypes";
import { StubRecorderBridge } from "./stubRecorderBridge";

export type * from "./recorderTypes";

/** An API client; a test or demo client may bring its own recorder. */
export interface RecorderOwner {
  mockRecorder?: (this: never) => Recorder;
}

const recorders = new WeakMap<object, Recorder>();

/** The one recorder of a client, made on first request and kept as long as the client lives. */
export function recorderFor(client: RecorderOwner): Recorder {
  let recorder = recorders.get(client);
  if (!recorder) {
    if (client.mockRecorder) recorder = (client.mockRecorder as (this: RecorderOwner) => Recorder).call(client);
    else recorder = IN_NATIVE_SHELL ? new RecorderBridge() : new StubRecorderBridge();
    recorders.set(client, recorder);
  }
  return recorder;
}
