import { useMutation } from "@tanstack/react-query";
import { useApi } from "../../data/app";
import { usePages } from "../../data/hooks";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { failureText } from "./errorText";
import { LINK_NOT_OPENED, openServiceLink } from "./openServiceLink";
import { pageByline } from "./pageByline";
import { PageFrame } from "./PageFrame";

/** The web pages Vek built; each opens in the system browser. */
export function PagesPage() {
  const api = useApi();
  const { data: pages } = usePages();
  const open = useMutation({
    mutationFn: async (family: string) => {
      const { url } = await api.openPage(family);
      await openServiceLink(url);
    },
  });
  return (
    <PageFrame id="pages-title" title="Pages" sub="Pages Vek built for you and your channels.">
      {pages && pages.length === 0 && (
        <p className="page-note">No pages yet. Ask Vek to build one and it shows up here.</p>
      )}
      {pages && pages.length > 0 && (
        <ul className="rows">
          {pages.map((page) => (
            <li className="row" key={page.family}>
              <span className="row-icon">
                <Icon name="page" size={16} />
              </span>
              <div className="row-main">
                <span className="row-title">{page.title}</span>
                <span className="row-sub">{pageByline(page.published_at, page.owner_name, page.schedule_name)}</span>
              </div>
              <Button
                variant="ghost"
                size="sm"
                aria-label={`Open ${page.title}`}
                busy={open.isPending && open.variables === page.family}
                onClick={() => open.mutate(page.family)}
              >
                Open <Icon name="external" size={14} />
              </Button>
            </li>
          ))}
        </ul>
      )}
      {open.isError && (
        <p className="field-error" role="alert">
          {failureText(open.error, LINK_NOT_OPENED)}
        </p>
      )}
    </PageFrame>
  );
}
