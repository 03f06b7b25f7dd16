import type { ReactNode } from "react";
import { useFocusKeeper } from "../../ui/focus";
import { PageHeader, type PageHeaderProps } from "./PageHeader";

export interface PageFrameProps extends PageHeaderProps {
  children?: ReactNode;
}

/**
 * A workspace page: its header, then a body that scrolls on its own. The body takes the focus, so a page
 * with nothing else to focus (Usage) still scrolls from the keyboard. A row that changes under the focus
 * (a confirm step, a decided or removed row) hands it on within the body, or to the page's title.
 */
export function PageFrame({ id, title, sub, children }: PageFrameProps) {
  const keeper = useFocusKeeper(() => document.getElementById(id));
  return (
    <section className="pane pane-page" aria-labelledby={id}>
      <PageHeader id={id} title={title} sub={sub} />
      <div className="page-body" tabIndex={0} ref={keeper}>
        {children}
      </div>
    </section>
  );
}
