import { useRef, type ReactNode } from "react";
import { useKeyboardScroll } from "../conversation/useKeyboardScroll";
import { PageHeader, type PageHeaderProps } from "./PageHeader";

export interface PageFrameProps extends PageHeaderProps {
  children?: ReactNode;
}

/**
 * A workspace page: its header, then a body that scrolls on its own, named by the page's title. The body is
 * a Tab stop only while it scrolls with nothing to Tab to inside (Usage), so the keyboard can scroll it; with
 * controls, Tab reaches those and the body stays out of the way.
 */
export function PageFrame({ id, title, sub, children }: PageFrameProps) {
  const body = useRef<HTMLDivElement>(null);
  const tabIndex = useKeyboardScroll(body, body);
  return (
    <section className="pane pane-page" aria-labelledby={id}>
      <PageHeader id={id} title={title} sub={sub} />
      <div className="page-body" role="group" aria-labelledby={id} tabIndex={tabIndex} ref={body}>
        {children}
      </div>
    </section>
  );
}
