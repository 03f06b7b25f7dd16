// The bench of timeline_compare.mjs put together: both clients built and served, the stand-in they share,
// Chromium, and what the scenarios do with them: a fresh workspace, channels of messages, a round of a client
// in a page of its own.
import { randomBytes } from "node:crypto";
import path from "node:path";
import { openClient, sleep, VIEWPORT } from "./timelinePage.mjs";
import {
  buildClient,
  endChildren,
  freePorts,
  launchChromium,
  revisionTree,
  standIn,
  startBusyLoops,
  startChild,
  waitForPort,
} from "./timelineSetup.mjs";

export const ADA = { email: "ada@northwind.example", workspace_id: 1, id: 11 };

export async function startBench({ top, work, oldRevision, cores, busy, firstPort, log }) {
  let browser;
  let oldTree;
  const close = async () => {
    await browser?.close().catch(() => {});
    endChildren();
    await oldTree?.remove();
  };
  try {
    const [servicePort, stagingPort, oldPort, newPort] = await freePorts(firstPort, 4);
    const serviceUrl = `http://127.0.0.1:${servicePort}`;
    const stagingUrl = `http://127.0.0.1:${stagingPort}`;
    const secret = randomBytes(16).toString("hex");
    oldTree = await revisionTree(top, oldRevision, work);
    const clients = [
      { key: "old", label: `old ${oldRevision}`, port: oldPort, out: path.join(work, "old-web") },
      { key: "new", label: "new", port: newPort, out: path.join(work, "new-web") },
    ];
    const how = await oldTree.build(clients[0].out, serviceUrl, stagingUrl);
    await buildClient(path.join(top, "web"), clients[1].out, serviceUrl, stagingUrl);
    log(`  both built by vite build against the stand-in at ${serviceUrl} (old ${how})`);
    startChild(
      process.execPath,
      [path.join(top, "localservice", "server.mjs"), "--port", `${servicePort}`, "--quiet"],
      {
        env: { ...process.env, VANTLE_CONTROL_SECRET: secret },
      },
    );
    for (const client of clients) {
      startChild(process.execPath, [
        path.join(top, "e2e", "browser", "static-server.mjs"),
        client.out,
        `${client.port}`,
      ]);
      client.url = `http://127.0.0.1:${client.port}/`;
      await waitForPort(client.port, `the ${client.key} client's server`);
    }
    await waitForPort(servicePort, "the stand-in");
    if (busy) startBusyLoops(cores);
    browser = await launchChromium(top, work, cores);
    log(`  Chromium ${browser.version()}, headless, --disable-gpu, a ${VIEWPORT.width}x${VIEWPORT.height} window`);

    const { control, rest } = standIn(serviceUrl, secret);
    const session = async () =>
      (await control("POST", "sessions", { email: ADA.email, workspace_id: ADA.workspace_id })).token;
    const post = async (conversation_id, author_id, body) =>
      (await control("POST", "messages", { conversation_id, author_id, body })).id;
    const paneWidths = {};
    const pageErrors = [];
    return {
      clients,
      browser,
      control,
      rest,
      post,
      paneWidths,
      pageErrors,
      close,
      /** A fresh workspace; answers a token of Ada's for the set-up's REST calls. */
      async freshWorld() {
        await control("POST", "reset");
        return session();
      },
      /** A channel of Ada's (she has read all of it) holding `messages` ({author, body}) of others. */
      async channelWith(token, name, messages) {
        const { id } = await rest(token, "POST", "conversations", { name });
        const ids = [];
        for (const m of messages) ids.push(await post(id, m.author, m.body));
        await rest(token, "POST", `conversations/${id}/read`, { message_id: ids.at(-1) ?? 0 });
        return { id, name, ids };
      },
      /** Whether a socket is subscribed to the conversation, so what is posted there reaches the page. */
      async subscribed(conversationId) {
        for (let i = 0; i < 200; i++) {
          const { connections } = await control("GET", "cable");
          const to = (s) => JSON.parse(s).conversation_id === String(conversationId);
          if (connections.some((c) => c.subscriptions.some(to))) return true;
          await sleep(50);
        }
        return false;
      },
      /** The clients in the order of a round: they take turns going first. */
      inOrder: (round) => (round % 2 === 0 ? clients : [...clients].reverse()),
      notePane(client, figures) {
        if (figures?.paneWidth) paneWidths[client.key] ??= figures.paneWidth;
      },
      /** A round of a client in a fresh context; a round that fails is told in `notes`, and the run goes on. */
      async inPage(client, round, notes, options, act) {
        const opened = await openClient(browser, client, await session(), options);
        try {
          await act(opened.page);
        } catch (error) {
          notes.push(`${client.key}, round ${round + 1}: ${String(error.message).split("\n")[0]}`);
        } finally {
          if (opened.errors.length) pageErrors.push(`${client.key}: ${opened.errors[0]}`);
          await opened.close();
        }
      },
    };
  } catch (error) {
    await close();
    throw error;
  }
}
