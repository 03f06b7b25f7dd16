import { goBack } from "../../data/router";
import { BackButton } from "../../ui/BackButton";
import { useLandingFocus } from "../../ui/focus";

export interface PageHeaderProps {
  /** The title's id: the page's section is labelled by it. */
  id: string;
  title: string;
  sub?: string;
}

/** The header bar of every workspace page; the window can be dragged by it. */
export function PageHeader({ id, title, sub }: PageHeaderProps) {
  // A page opened in place of the focused element (a sidebar entry the narrow layout hides, a meeting that
  // was left) starts the keyboard at its title.
  const landing = useLandingFocus();
  return (
    <header className="pane-head page-head" data-drag-region="">
      <BackButton label="Back" onBack={() => goBack({ view: { name: "home" } })} />
      <div className="page-head-text">
        <h1 className="pane-title" id={id} tabIndex={-1} ref={landing}>
          {title}
        </h1>
        {sub !== undefined && <p className="pane-sub page-sub">{sub}</p>}
      </div>
    </header>
  );
}
