// Long names, addresses and titles in Chromium against the stand-in: a workspace whose person, workspace,
// channel, file (and its failed download's toast), meeting, approval and invites all carry long words and
// long unbroken addresses, on each screen that shows them, wide and narrow. Each must wrap or truncate
// inside its own box (checked by lookAt, with screenshots in e2e/out/screenshots/).
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { control, launchBrowser, SERVICE_URL, TOKEN_KEY, WEB_URL } from "./harness.mjs";
import { lookAt } from "./looks.mjs";

const EMAIL = "maximilianaalexandrovnafeatherstonehaugh@northwindengineeringlaboratories.example";
const PERSON = "Maximiliana Alexandrovna Featherstonehaugh-Worthington";
const WORKSPACE = "Northwind Engineering and Research Laboratories International";
const CHANNEL = "quarterly-planning-and-roadmap-review-for-the-platform-team";
const FILE = "Quarterly_financial_report_final_revised_v12_approved_by_finance_department.pdf";
const WORD = "https://northwind.example/reports/2025/quarterly/planning/" + "x".repeat(120);
const MEETING = "Quarterly planning and roadmap review with the platform and infrastructure teams";
const HEADLINE = "Send the Quarterly financial report to everyone in finance, legal and the board of directors";
const INVITED = [
  "bartholomewchristopheralexanderson@northwindengineeringlaboratories.example",
  "someone.with.a.rather.long.name@northwind-engineering-laboratories.example",
];

let browser;
let page;
let token;
let channelId;

const api = async (method, path, body) => {
  const form = body instanceof FormData;
  const res = await fetch(`${SERVICE_URL}/app-api/v1/${path}`, {
    method,
    headers: {
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
      ...(body && !form ? { "Content-Type": "application/json" } : {}),
    },
    body: body && !form ? JSON.stringify(body) : body,
  });
  const text = await res.text();
  assert.ok(res.ok, `${method} ${path}: ${res.status} ${text}`);
  return text ? JSON.parse(text) : null;
};

before(async () => {
  await control("POST", "reset");
  await api("POST", "auth/sign_up", { email: EMAIL, display_name: PERSON, workspace_name: WORKSPACE });
  const code = (await control("GET", "codes"))[EMAIL];
  ({ token } = await api("POST", "auth/verify", { email: EMAIL, code, device_name: "test", platform: "web" }));
  // Vek stays quiet, so the thread holds the one reply.
  await control("POST", "assistant", { enabled: false });
  channelId = (await api("POST", "conversations", { name: CHANNEL })).id;
  const form = new FormData();
  form.append("body", `The report is at ${WORD} for everyone.`);
  form.append("files[]", new Blob(["%PDF"], { type: "application/pdf" }), FILE);
  const root = await api("POST", `conversations/${channelId}/messages`, form);
  const reply = new FormData();
  reply.append("body", `Thanks, ${PERSON}.`);
  reply.append("thread_root_id", String(root.id));
  await api("POST", `conversations/${channelId}/messages`, reply);
  await api("POST", "invites", { emails: INVITED });
  await api("POST", "meetings", { title: MEETING, started_at: new Date().toISOString() });
  await control("POST", "approvals", { conversation_id: channelId, headline: HEADLINE });
  browser = await launchBrowser();
});
after(() => browser.close());

const sidebar = () => page.getByRole("navigation", { name: "Conversations" });
const entry = (name) => sidebar().getByRole("button", { name, exact: true });

async function open(width) {
  page = await browser.newPage();
  await page.setViewportSize({ width, height: 800 });
  await page.goto(WEB_URL);
  await page.evaluate(([key, value]) => sessionStorage.setItem(key, value), [TOKEN_KEY, token]);
  await page.reload();
  await sidebar().locator(".ws-title").waitFor();
}

// In a narrow window each page is reached from the sidebar and left by one press of its Back button.
async function fromSidebar(narrow, name, shown) {
  if (narrow && !(await sidebar().isVisible())) {
    await page.getByRole("button", { name: /^Back/ }).filter({ visible: true }).click();
    await sidebar().waitFor();
  }
  await entry(name).click();
  await shown.waitFor();
}

for (const [size, width] of [
  ["wide", 1280],
  ["narrow", 390],
]) {
  test(`long names and addresses stay inside their boxes, ${size}`, async () => {
    const narrow = size === "narrow";
    await open(width);
    await lookAt(page, `long-shell-${size}`);
    await page.locator(".user-btn").click();
    await page.getByRole("menu").waitFor();
    await lookAt(page, `long-menu-${size}`);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Control+k");
    await page.keyboard.type("quarterly");
    await lookAt(page, `long-switcher-${size}`);
    await page.keyboard.press("Escape");

    const channel = page.getByRole("region", { name: `#${CHANNEL}` });
    await fromSidebar(narrow, new RegExp(`^${CHANNEL}`), channel.locator(".file-tile"));
    await lookAt(page, `long-channel-${size}`);
    // A failed download names the file in its toast: one unbroken word longer than the toast.
    await control("POST", "failures", { status: 404, method: "GET", path: "/app-api/v1/artifacts/*" });
    await channel.locator(".file-tile").click();
    await page.locator(".toast-error").waitFor();
    await lookAt(page, `long-toast-${size}`);
    await page.getByRole("button", { name: "Dismiss" }).click();
    await channel.getByRole("button", { name: /^1 reply/ }).click();
    await page.getByRole("complementary", { name: "Thread" }).locator("article.msg-root").waitFor();
    await lookAt(page, `long-thread-${size}`);
    if (narrow) await page.getByRole("complementary", { name: "Thread" }).getByRole("button", { name: "Back" }).click();
    else await page.keyboard.press("Escape");

    await fromSidebar(narrow, /^Needs your go-ahead/, page.locator(".row-approval"));
    await lookAt(page, `long-approvals-${size}`);
    await fromSidebar(narrow, "Team", page.locator(".invite-card"));
    const field = page.getByLabel("Invite people by email");
    await field.pressSequentially(`${INVITED.join(", ")}, ${PERSON.replace(/ /g, ".")}@example.com `);
    await page.getByRole("button", { name: /^Send/ }).click();
    await page.locator(".invite-outcomes").waitFor();
    await lookAt(page, `long-invited-${size}`);
    await field.pressSequentially(`${INVITED[0]}, not-an-address-${"y".repeat(60)} `);
    await lookAt(page, `long-team-${size}`);
    await fromSidebar(narrow, "Meetings", page.getByRole("list", { name: "Meetings" }));
    await lookAt(page, `long-meetings-${size}`);
    await page.getByRole("list", { name: "Meetings" }).getByRole("button", { name: new RegExp(MEETING) }).click();
    await page.locator(".meeting-name").waitFor();
    await lookAt(page, `long-meeting-${size}`);
    await page.close();
  });
}
