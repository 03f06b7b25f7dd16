// Whether a text is said in a live region that was on the page before it: screen readers often say nothing
// of a region that comes in the same change as its text.
const REGIONS = '[aria-live="polite"], [aria-live="assertive"], [role="status"], [role="alert"], [role="log"]';

/** Notes the live regions on the page now; call before the step that makes the page say something. */
export const noteLiveRegions = (page) =>
  page.evaluate((regions) => {
    window.__liveRegionsBefore = new Set(document.querySelectorAll(regions));
  }, REGIONS);

/** The live region around the element holding `text`: "noted" when it was there before, else what it is. */
export const regionOf = (page, text) =>
  page.evaluate(
    ([text, regions]) => {
      const holder = [...document.querySelectorAll("body *")].find(
        (el) => el.textContent.includes(text) && ![...el.children].some((c) => c.textContent.includes(text)),
      );
      const region = holder?.closest(regions);
      if (!region) return holder ? "no live region" : "no such text";
      return window.__liveRegionsBefore?.has(region) ? "noted" : "new with its text";
    },
    [text, REGIONS],
  );
