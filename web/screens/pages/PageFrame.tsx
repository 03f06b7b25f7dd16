import type { ReactNode } from "react";
import { PageHeader, type PageHeaderProps } from "./PageHeader";

export interface PageFrameProps extends PageHeaderProps {
  children?: ReactNode;
}

/**
 * A workspace page: its header, then a body that scrolls on its own. The body takes the focus, so a page
 * with nothing else to focus (Usage) still scrolls from the keyboard.
 */
export function PageFrame({ id, title, sub, children }: PageFrameProps) {
  return (
    <section className="pane pane-page" aria-labelledby={id}>
      <PageHeader id={id} title={title} sub={sub} />
      <div className="page-body" tabIndex={0}>
        {children}
      </div>
    </section>
  );
}
