// Four bars turning about the centre, in the four colours of the Slack mark.
export function SlackMark() {
  return (
    <svg className="slack-mark" width={16} height={16} viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      <rect x="8" y="11.5" width="3" height="10.5" rx="1.5" fill="#E01E5A" />
      <rect x="2" y="8" width="10.5" height="3" rx="1.5" fill="#36C5F0" />
      <rect x="13" y="2" width="3" height="10.5" rx="1.5" fill="#2EB67D" />
      <rect x="11.5" y="13" width="10.5" height="3" rx="1.5" fill="#ECB22E" />
    </svg>
  );
}
