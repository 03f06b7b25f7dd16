// Four bars turning about the centre, in the four colours of the Slack mark.
export function SlackMark() {
  return (
    <svg className="slack-mark" width={16} height={16} viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      <rect x="6" y="9" width="3.2" height="13" rx="1.6" fill="#E01E5A" />
      <rect x="2" y="6" width="13" height="3.2" rx="1.6" fill="#36C5F0" />
      <rect x="14.8" y="2" width="3.2" height="13" rx="1.6" fill="#2EB67D" />
      <rect x="9" y="14.8" width="13" height="3.2" rx="1.6" fill="#ECB22E" />
    </svg>
  );
}
