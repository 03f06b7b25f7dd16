// Starts the real ActionCable server of server.rb on a loopback port for one test file, with a token
// and a control secret of its own, and stops, pauses or restarts it.
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { once } from "node:events";
import { createServer } from "node:net";
import { fileURLToPath } from "node:url";

const SCRIPT = fileURLToPath(new URL("./server.rb", import.meta.url));

async function freePort() {
  const probe = createServer();
  probe.listen(0, "127.0.0.1");
  await once(probe, "listening");
  const { port } = probe.address();
  probe.close();
  await once(probe, "close");
  return port;
}

export async function startActionCable({ port } = {}) {
  const chosen = port ?? (await freePort());
  const token = `vek_${randomBytes(12).toString("hex")}`;
  const secret = randomBytes(16).toString("hex");
  const origin = `http://127.0.0.1:${chosen}`;
  const headers = { "X-Control-Secret": secret };
  let child = null;
  let output = "";

  const control = async (method, path, body) => {
    const res = await fetch(`${origin}${path}`, {
      method,
      headers: body === undefined ? headers : { ...headers, "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!res.ok) throw new Error(`ActionCable ${method} ${path}: ${res.status}`);
    return res.status === 204 ? null : res.json();
  };

  async function launch() {
    output = "";
    child = spawn("ruby", [SCRIPT], {
      env: { ...process.env, CABLE_PORT: String(chosen), CABLE_TOKEN: token, CONTROL_SECRET: secret },
      stdio: ["ignore", "pipe", "pipe"],
    });
    child.stdout.on("data", (d) => (output += d));
    child.stderr.on("data", (d) => (output += d));
    const exited = once(child, "exit");
    const deadline = Date.now() + 20_000;
    for (;;) {
      if (child.exitCode !== null) throw new Error(`the ActionCable server ended at start:\n${output}`);
      if (await control("GET", "/status").then(() => true, () => false)) return;
      if (Date.now() > deadline) throw new Error(`the ActionCable server did not answer:\n${output}`);
      await Promise.race([exited, new Promise((r) => setTimeout(r, 100))]);
    }
  }

  async function end() {
    if (!child || child.exitCode !== null || child.signalCode !== null) return;
    const exited = once(child, "exit");
    child.kill("SIGCONT");
    child.kill("SIGTERM");
    const timer = setTimeout(() => child.kill("SIGKILL"), 3000);
    await exited;
    clearTimeout(timer);
  }

  await launch();
  return {
    port: chosen,
    wsUrl: `ws://127.0.0.1:${chosen}/cable`,
    token,
    broadcast: (conversationId, message) =>
      control("POST", "/broadcast", { conversation_id: String(conversationId), message }),
    // The identifiers each open connection is subscribed to, as the server holds them.
    status: async () => (await control("GET", "/status")).connections,
    // A stopped process keeps its sockets open and answers nothing, as a hung server does.
    pause: () => child.kill("SIGSTOP"),
    resume: () => child.kill("SIGCONT"),
    async restart() {
      await end();
      await launch();
    },
    stop: end,
    log: () => output,
  };
}
