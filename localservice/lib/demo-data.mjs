// Demo workspace: one address in two full workspaces, a Slack workspace, channels, a conversation
// with Vek holding a message of every kind, and the workspace pages' records.
import { seedHistory } from "./history.mjs";
import { addMessage, authorOf } from "./world.mjs";

export const DEMO = {
  email: "ada@northwind.example", // member of two workspaces: sign-in asks which one
  singleEmail: "ben@northwind.example",
  slackEmail: "ada@fjord.example",
  inviteCode: "JOIN42",
  inviteToken: "invite-northwind-7f3a9c",
  recordingMeetingId: "5e1f0c2a-0000-4a6b-9c1d-00000000a001",
  readyMeetingId: "5e1f0c2a-0000-4a6b-9c1d-00000000a002",
  finishingMeetingId: "5e1f0c2a-0000-4a6b-9c1d-00000000a003",
  failedMeetingId: "5e1f0c2a-0000-4a6b-9c1d-00000000a004",
};

const minutesAgo = (m) => new Date(Date.now() - m * 60_000).toISOString();

export function seedDemo(world) {
  const ws = (id, name, surface) => world.workspaces.set(id, { id, name, surface });
  ws(1, "Northwind Studio", "app");
  ws(2, "Harbor Labs", "app");
  ws(3, "Fjord", "slack");

  const person = (id, workspace_id, display_name, email, role = "member", joined = 90 * 24 * 60) =>
    world.users.set(id, { id, workspace_id, display_name, email, role, joined_at: minutesAgo(joined) });
  person(11, 1, "Ada Park", DEMO.email, "admin");
  person(12, 1, "Ben Ortiz", DEMO.singleEmail);
  person(13, 1, "Chloe Reyes", "chloe@northwind.example");
  person(14, 1, "Dev Patel", "dev@northwind.example", "member", 3 * 24 * 60);
  person(21, 2, "Ada Park", DEMO.email);
  person(22, 2, "Eli Sato", "eli@harbor.example", "admin");
  person(31, 3, "Ada Park", DEMO.slackEmail);

  const conv = (id, workspace_id, kind, name, extra = {}) =>
    world.conversations.set(id, { id, workspace_id, kind, name, ...extra });
  conv(101, 1, "vek_dm", "Vek", { owner_id: 11 });
  conv(102, 1, "channel", "general");
  conv(103, 1, "channel", "design");
  conv(104, 1, "channel", "launch");
  conv(105, 1, "channel", "random");
  conv(106, 1, "vek_dm", "Vek", { owner_id: 12 });
  conv(201, 2, "vek_dm", "Vek", { owner_id: 21 });
  conv(202, 2, "channel", "general");
  world.memberships.set(102, new Set([11, 12, 13, 14]));
  world.memberships.set(103, new Set([11, 13]));
  world.memberships.set(104, new Set([12, 14]));
  world.memberships.set(105, new Set([11, 12]));
  world.memberships.set(202, new Set([21, 22]));

  const ada = world.users.get(11);
  const ben = world.users.get(12);
  const chloe = world.users.get(13);

  seedVekConversation(world, ada);

  const general = (author, body, m) =>
    addMessage(world, { conversation_id: 102, author: authorOf(author), body, created_at: minutesAgo(m) });
  general(chloe, "Morning all. The **launch checklist** is in the pinned page.", 300);
  const question = general(ben, "Who is covering support on Friday?", 240);
  addMessage(world, {
    conversation_id: 102,
    thread_root_id: question.id,
    author: authorOf(chloe),
    body: "I can take the morning.",
    created_at: minutesAgo(230),
  });
  general(ada, "@Vek can you summarise yesterday's design review?", 120);
  addMessage(world, { conversation_id: 103, author: authorOf(chloe), body: "New icon set is up.", created_at: minutesAgo(90) });
  addMessage(world, { conversation_id: 106, body: "Hi Ben, I am Vek.", created_at: minutesAgo(600) });
  addMessage(world, { conversation_id: 201, body: "Hi Ada, welcome to Harbor Labs.", created_at: minutesAgo(500) });
  addMessage(world, {
    conversation_id: 202,
    author: authorOf(world.users.get(22)),
    body: "Standup moves to 10:00.",
    created_at: minutesAgo(60),
  });
  world.reads.set("11:102", question.id);
  seedHistory(world);

  world.invites.set("inv-1", {
    id: "inv-1", workspace_id: 1, email: "fay@northwind.example", sent_at: minutesAgo(2000),
    invited_by: "Ada Park", status: "pending", code: DEMO.inviteCode, token: DEMO.inviteToken,
  });
  world.invites.set("inv-2", {
    id: "inv-2", workspace_id: 1, email: "gus@northwind.example", sent_at: minutesAgo(9000),
    invited_by: "Ada Park", status: "expired", code: "OLD999", token: "invite-northwind-expired",
  });

  const connection = (id, connector_id, name, description, connected) =>
    world.connections.set(id, {
      id, workspace_id: 1, connector_id, name, description, connected,
      connected_at: connected ? minutesAgo(5000) : null,
    });
  connection("cn-1", "google_calendar", "Google Calendar", "Read and schedule events.", true);
  connection("cn-2", "github", "GitHub", "Issues, pull requests and code search.", false);
  connection("cn-3", "linear", "Linear", "Track and update issues.", false);

  world.pages.push(
    { workspace_id: 1, family: "launch-recap", title: "Launch recap", published_at: minutesAgo(1500), owner_name: "Ada Park", schedule_name: null },
    { workspace_id: 1, family: "weekly metrics", title: "Weekly metrics", published_at: minutesAgo(3000), owner_name: null, schedule_name: "Monday metrics" },
    { workspace_id: 1, family: "onboarding-guide", title: "Onboarding guide", published_at: null, owner_name: "Chloe Reyes", schedule_name: null },
  );

  world.schedules.set("sc-1", {
    id: "sc-1", workspace_id: 1, name: "Monday metrics", summary: "every Monday at 9:00, posts the weekly metrics page",
    enabled: true, owner_id: 11, owner: { display_name: "Ada Park" },
  });
  world.schedules.set("sc-2", {
    id: "sc-2", workspace_id: 1, name: "Support digest", summary: "every weekday at 17:00, sums up open support threads",
    enabled: false, owner_id: 13, owner: { display_name: "Chloe Reyes" },
  });

  world.activity.push(
    { id: "ac-1", workspace_id: 1, what: "Posted the weekly metrics page", at: minutesAgo(3000), by: "Monday metrics", status: "Done" },
    { id: "ac-2", workspace_id: 1, what: "Sent the launch recap e-mail", at: minutesAgo(1400), by: "Ada Park", status: "Done" },
    { id: "ac-3", workspace_id: 1, what: "Opened an issue in northwind/site", at: minutesAgo(700), by: "Ben Ortiz", status: "Failed" },
    { id: "ac-4", workspace_id: 1, what: "Summarised the design review", at: minutesAgo(100), by: null, status: "Running" },
  );

  world.plans.set(1, {
    allowance: 500, per_person_cap: 150, workspace_cap: 500, connect_admin_only: false,
    models: [
      { id: "vek-standard", credit_multiplier: 1, default: true },
      { id: "vek-deep", credit_multiplier: 3, default: false },
    ],
  });
  world.plans.set(2, { allowance: null, per_person_cap: null, workspace_cap: null, connect_admin_only: true, models: [] });
  world.plans.set(3, { allowance: 200, per_person_cap: null, workspace_cap: 200, connect_admin_only: false });
  [[11, 142.5], [12, 96], [13, 38], [14, 0], [21, 12], [22, 30], [31, 4]].forEach(([id, used]) => world.credits.set(id, used));
  world.credits.set("unattended:1", 24);

  seedMeetings(world);
}

function seedVekConversation(world, ada) {
  const c = 101;
  const at = (m) => minutesAgo(m);
  const vek = (kind, body, payload, m, extra = {}) =>
    addMessage(world, { conversation_id: c, kind, body, payload, created_at: at(m), ...extra });

  addMessage(world, { conversation_id: c, author: authorOf(ada), body: "Can you pull together last week's launch numbers?", created_at: at(200) });
  vek("working", "", {
    state: "finished",
    stoppable: false,
    lines: [
      { kind: "reasoning", text: "Looking for the launch dashboard" },
      { kind: "plain", text: "Read **3** reports in `#launch`" },
      { kind: "plain", text: "Compared the last two weeks" },
    ],
  }, 199, { run_id: "run-1" });
  const artifact = (id, filename, mime, bytes) => {
    world.artifacts.set(id, { id, workspace_id: 1, filename, mime, bytes });
    return { id, filename, mime, bytes: bytes.length };
  };
  vek("answer", "Signups grew **18%** week on week, with *Wednesday* the best day:\n\n| day | signups |\n|---|--:|\n| Mon | 120 |\n| Tue | 134 |\n| Wed | 141 |\n\nThe numbers and a short deck are attached.\n\nUsed 4 credits.", {
    artifacts: [
      artifact("art-1", "launch-numbers.csv", "text/csv", Buffer.from("day,signups\nMon,120\nTue,134\nWed,141\n")),
      artifact("art-2", "launch-review.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation",
        Buffer.alloc(48_213, 1)),
      artifact("art-3", "launch-summary.pdf", "application/pdf", Buffer.alloc(241_664, 2)),
    ],
    receipt: "Used 4 credits.",
    free_rerun: "offered",
  }, 198, { run_id: "run-1" });
  vek("private_answer", "Only you can see this: your own usage is at 40% of your cap.", {
    visible_to_user_id: ada.id, artifacts: [], receipt: "", free_rerun: "",
  }, 190);
  vek("approval", "I would like to send the launch recap.", {
    pending_action_id: "pa-1",
    status: "pending",
    can_decide: true,
    headline: "Send **Launch recap** by e-mail",
    recipients: "team@northwind.example",
    args_summary: "Subject: Launch recap\nTo: team@northwind.example\nBody: 214 words",
    provenance: "Asked by Ada Park in this conversation",
    always_allow_warning: "Vek will send e-mail to this list without asking again.",
  }, 180);
  vek("connection", "Connect GitHub so I can read the issues.", {
    status: "requested", connector_id: "github", connector_name: "GitHub",
  }, 170);
  vek("delegation", "May I act for you in GitHub to open the issue?", {
    grant_id: "gr-1", status: "pending", toolkit: "GitHub", intent: "open an issue in northwind/site",
  }, 160);
  vek("memory_receipt", "Noted: **launch reviews happen on Thursdays**.", {
    memory_id: "mem-1", pending_contradiction: true, previous_content: "Launch reviews happen on Tuesdays.",
    superseded: false, resolution: null,
  }, 150);
  vek("memory_list", "", {
    memories: [
      { id: "mem-1", scope: "workspace", content: "Launch reviews happen on Thursdays." },
      { id: "mem-2", scope: "you", content: "Prefers summaries as bullet points." },
    ],
    has_more: true,
    private_count: 1,
  }, 140);
  vek("skill_receipt", "Learned a new skill: *weekly metrics page*.", {}, 130);
  vek("standing_instructions", "Standing instruction saved: answer in British English.", null, 125);
  vek("scope_refusal", "I cannot change billing settings; an admin can do that in the billing portal.", {}, 120);
  vek("automation_offer", "I can post these numbers every Monday.", {}, 115);
  vek("notice", "Your workspace has used **80%** of this month's credits.", { tone: "warning" }, 110);
  vek("page", "The launch recap page is ready.", { status: "published", family: "launch-recap", title: "Launch recap" }, 100);
  vek("meeting_action_items", "Follow-ups from the design review.", {
    meeting_id: DEMO.readyMeetingId,
    title: "Design review",
    headline: "Three **follow-ups** from the design review",
    items: [
      { id: "ai-1", text: "Share the new icon set with marketing", owner_hint: "Chloe", status: "offered", run_id: null },
      { id: "ai-2", text: "Book the usability session", owner_hint: null, status: "accepted", run_id: null },
    ],
  }, 90);
  world.reads.set(`${ada.id}:${c}`, world.nextMessageId - 3);
}

function seedMeetings(world) {
  world.meetings.set(DEMO.readyMeetingId, {
    workspace_id: 1,
    owner_id: 11,
    meeting: {
      id: DEMO.readyMeetingId, title: "Design review", started_at: minutesAgo(1500), ended_at: minutesAgo(1440),
      status: "ready", user_notes: "Ask about the icon licence.",
      summary: "The team agreed on the new icon set and a usability session.",
      notes: "## Decisions\n- New icon set ships with the launch\n\n## Open\n- Icon licence", failure_reason: null, credits_used: 6,
    },
    segments: [
      { source: "mic", sequence: 0, offset_ms: 0, status: "done", text: "Let's start with the icons." },
      { source: "system", sequence: 0, offset_ms: 0, status: "done", text: "The new set is ready for review." },
      { source: "mic", sequence: 1, offset_ms: 60000, status: "failed", text: "" },
    ],
    action_items: [
      { id: "ai-1", text: "Share the new icon set with marketing", owner_hint: "Chloe", status: "offered", run_id: null },
      { id: "ai-2", text: "Book the usability session", owner_hint: null, status: "accepted", run_id: null },
      { id: "ai-3", text: "Check the icon licence", owner_hint: "Ada", status: "offered", run_id: null },
    ],
  });
  world.meetings.set(DEMO.recordingMeetingId, {
    workspace_id: 1,
    owner_id: 11,
    meeting: {
      id: DEMO.recordingMeetingId, title: "", started_at: minutesAgo(5), ended_at: null, status: "recording",
      user_notes: null, summary: "", notes: "", failure_reason: null, credits_used: null,
    },
    segments: [],
    action_items: [],
  });
  // Vek never finishes these notes, so the meeting stays "finishing".
  world.meetings.set(DEMO.finishingMeetingId, {
    workspace_id: 1,
    owner_id: 11,
    notes_at: Infinity,
    meeting: {
      id: DEMO.finishingMeetingId, title: "Weekly planning", started_at: minutesAgo(190), ended_at: minutesAgo(160),
      status: "finishing", user_notes: "Move the launch review to Thursday.", summary: "", notes: "", failure_reason: null, credits_used: null,
    },
    segments: [
      { source: "mic", sequence: 0, offset_ms: 0, status: "done", text: "Let's go through the week." },
      { source: "system", sequence: 0, offset_ms: 0, status: "done", text: "The launch review moves to Thursday." },
    ],
    action_items: [],
  });
  world.meetings.set(DEMO.failedMeetingId, {
    workspace_id: 1,
    owner_id: 11,
    meeting: {
      id: DEMO.failedMeetingId, title: "Customer call", started_at: minutesAgo(3000), ended_at: minutesAgo(2975),
      status: "failed", user_notes: null, summary: "", notes: "", failure_reason: null, credits_used: 2,
    },
    segments: [{ source: "system", sequence: 0, offset_ms: 0, status: "failed", text: "" }],
    action_items: [],
  });
}
