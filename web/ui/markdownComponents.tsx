// Element overrides of message Markdown: links leave through the system browser, images are never
// loaded, and wide tables and code blocks scroll on their own and take keyboard focus.
import type { MouseEvent } from "react";
import type { Components } from "react-markdown";
import { openInBrowser } from "../desktop/bridge";
import { longWordClass } from "./longWords";

function openLink(event: MouseEvent<HTMLAnchorElement>, href: string | undefined) {
  // The web view stays where it is; the opener itself refuses schemes other than http, https and mailto.
  event.preventDefault();
  if (href) void openInBrowser(href).catch(() => {});
}

export const markdownComponents: Components = {
  a: ({ node: _node, href, children, ...rest }) => (
    <a {...rest} href={href} rel="noreferrer noopener" onClick={(event) => openLink(event, href)}>
      {children}
    </a>
  ),
  table: ({ node: _node, ...rest }) => (
    <div className="md-table-wrap" tabIndex={0}>
      <table {...rest} />
    </div>
  ),
  pre: ({ node: _node, ...rest }) => <pre {...rest} className="md-pre" tabIndex={0} />,
  img: ({ alt }) => {
    const text = `[image: ${alt ? alt : "untitled"}]`;
    return <span className={["md-img-alt", longWordClass(text)].join(" ").trim()}>{text}</span>;
  },
};
