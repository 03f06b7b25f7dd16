// Records as the service sends them, for the workspace pages' tests.
import type { ActivityEntry, Connection, Invite, Member, PageEntry, Schedule, UsageReport } from "../../data/types";

export const members: Member[] = [
  { id: 11, display_name: "Ada Park", role: "admin", joined_at: "2026-01-05T10:00:00Z" },
  { id: 12, display_name: "Ben Ortiz", role: "member", joined_at: "2026-02-10T10:00:00Z" },
  { id: 13, display_name: "Chloe Reyes", role: "member", joined_at: "2026-02-11T10:00:00Z" },
];

export const invites: Invite[] = [
  { id: "inv-1", sent_at: "2026-03-01T10:00:00Z", invited_by: "Ada Park", status: "pending" },
  { id: "inv-2", sent_at: "2026-03-02T10:00:00Z", invited_by: "Ben Ortiz", status: "pending" },
  { id: "inv-3", sent_at: "2026-02-01T10:00:00Z", invited_by: "Ada Park", status: "expired" },
  { id: "inv-4", sent_at: "2026-02-02T10:00:00Z", invited_by: "Ada Park", status: "accepted" },
];

export const connections: Connection[] = [
  {
    id: "cn-1",
    connector_id: "google_calendar",
    name: "Google Calendar",
    description: "Read and schedule events.",
    connected: true,
    connected_at: "2026-03-01T10:00:00Z",
  },
  {
    id: null,
    connector_id: "github",
    name: "GitHub",
    description: "Issues, pull requests and code search.",
    connected: false,
    connected_at: null,
  },
  {
    id: null,
    connector_id: "linear",
    name: "Linear",
    description: "Track and update issues.",
    connected: false,
    connected_at: null,
  },
];

export const pages: PageEntry[] = [
  {
    family: "launch-recap",
    title: "Launch recap",
    published_at: "2026-03-01T10:00:00Z",
    owner_name: "Ada Park",
    schedule_name: null,
  },
  {
    family: "weekly metrics",
    title: "Weekly metrics",
    published_at: null,
    owner_name: null,
    schedule_name: "Monday metrics",
  },
];

export const schedules: Schedule[] = [
  {
    id: "sc-1",
    name: "Monday metrics",
    summary: "every Monday at 9:00, posts the metrics",
    enabled: true,
    mine: true,
    owner: { display_name: "Ada Park" },
  },
  {
    id: "sc-2",
    name: "Support digest",
    summary: "every weekday at 17:00",
    enabled: false,
    mine: false,
    owner: { display_name: "Chloe Reyes" },
  },
];

export const activity: ActivityEntry[] = [
  {
    id: "ac-1",
    what: "Posted the weekly metrics page",
    at: "2026-03-01T10:00:00Z",
    by: "Monday metrics",
    status: "Done",
  },
  { id: "ac-2", what: "Opened an issue", at: "2026-03-02T10:00:00Z", by: null, status: "Failed" },
];

export const usage: UsageReport = {
  allowance: 1000,
  credits_used: 950,
  period_start: "2026-03-01T00:00:00Z",
  period_end: "2026-04-01T00:00:00Z",
  per_person_cap: 400,
  people: [
    { user_id: 12, display_name: "Ben Ortiz", credits_used: 300 },
    { user_id: 11, display_name: "Ada Park", credits_used: 600 },
    { user_id: null, display_name: "Schedules", credits_used: 50 },
  ],
  limits: { per_person_cap: 400, workspace_cap: null, connect_admin_only: true },
  models: [
    { id: "vek-standard", credit_multiplier: 1, default: true },
    { id: "vek-deep", credit_multiplier: 2.5, default: false },
  ],
};
