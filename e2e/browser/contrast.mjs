// A contrast check of what a page shows, from its computed styles and the WCAG 2.2 formula: text against
// the background it sits on (4.5:1, 3:1 for large text) and placeholders likewise; the boundary of each
// text field against the colours on both sides of it (3:1); the keyboard focus indicator of every stop
// that Tab reaches against what lies around it (3:1). Each colour is named by the theme tokens that give
// it, so a failure names its pair.

// Defines window.__contrast in the page (page.evaluate takes one function, so it carries its helpers).
function install() {
  const parse = (value) => {
    const rgb = value.match(/rgba?\(([^)]+)\)/);
    if (rgb) {
      const [r, g, b, a = 1] = rgb[1].split(/[ ,/]+/).filter(Boolean).map(Number);
      return [r, g, b, a];
    }
    const srgb = value.match(/color\(srgb ([^)]+)\)/);
    if (srgb) {
      const [r, g, b, a = 1] = srgb[1].split(/[ /]+/).filter(Boolean).map(Number);
      return [r * 255, g * 255, b * 255, a];
    }
    return drawn(value);
  };
  // Any other colour form (oklab, color-mix left unresolved...) as the browser draws it on a pixel.
  const pixel = document.createElement("canvas").getContext("2d", { willReadFrequently: true });
  const drawn = (value) => {
    pixel.clearRect(0, 0, 1, 1);
    pixel.fillStyle = "rgba(0, 0, 0, 0)";
    pixel.fillStyle = value;
    pixel.fillRect(0, 0, 1, 1);
    const [r, g, b, a] = pixel.getImageData(0, 0, 1, 1).data;
    return [r, g, b, a / 255];
  };
  const over = ([r, g, b, a], [R, G, B]) => [r * a + R * (1 - a), g * a + G * (1 - a), b * a + B * (1 - a), 1];
  const luminance = ([r, g, b]) => {
    const c = (v) => ((v /= 255) <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
    return 0.2126 * c(r) + 0.7152 * c(g) + 0.0722 * c(b);
  };
  const ratio = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  const hex = (c) => "#" + c.slice(0, 3).map((v) => Math.round(v).toString(16).padStart(2, "0")).join("");

  // The theme's colour tokens by their computed value, to name the colours of a failure.
  const tokens = new Map();
  const probe = document.createElement("span");
  document.body.append(probe);
  for (const sheet of document.styleSheets) {
    let rules;
    try {
      rules = sheet.cssRules;
    } catch {
      continue;
    }
    for (const rule of rules) {
      if (rule.selectorText !== ":root") continue;
      for (const name of rule.style) {
        if (!name.startsWith("--")) continue;
        probe.style.color = "";
        probe.style.color = `var(${name})`;
        const value = getComputedStyle(probe).color;
        if (probe.style.color && !tokens.has(value)) tokens.set(value, name);
      }
    }
  }
  probe.remove();
  const named = (value) => tokens.get(value) ?? value;

  const rootBg = parse(getComputedStyle(document.documentElement).backgroundColor);
  // The colour under an element: the background layers of it and its ancestors, composed bottom up;
  // with the token of the topmost opaque-enough layer for the message.
  const groundOf = (el) => {
    const layers = [];
    for (let e = el; e && e.nodeType === 1; e = e.parentElement) layers.push(getComputedStyle(e).backgroundColor);
    let colour = [...rootBg.slice(0, 3), 1];
    let name = named(getComputedStyle(document.documentElement).backgroundColor);
    for (const layer of layers.reverse()) {
      const c = parse(layer);
      if (c[3] === 0) continue;
      colour = over(c, colour);
      name = c[3] === 1 ? named(layer) : `${named(layer)} over ${name}`;
    }
    return { colour, name };
  };
  const opacityOf = (el) => {
    let o = 1;
    for (let e = el; e && e.nodeType === 1; e = e.parentElement) o *= Number(getComputedStyle(e).opacity);
    return o;
  };
  const where = (el) => {
    const parts = [];
    for (let e = el; e && e !== document.body && parts.length < 4; e = e.parentElement) {
      parts.unshift(e.tagName.toLowerCase() + [...e.classList].map((c) => `.${c}`).join(""));
    }
    return parts.join(" > ");
  };
  const visible = (el) => {
    const rect = el.getBoundingClientRect();
    return rect.width > 1 && rect.height > 1 && getComputedStyle(el).visibility !== "hidden";
  };
  // WCAG exempts the text of controls that cannot be used, and logotypes (the wordmark).
  const inactive = (el) => !!el.closest(":disabled, [aria-disabled='true'], .wordmark");
  const isField = (el) => el.matches("input:not([type=checkbox], [type=radio], [type=hidden], [type=file]), textarea, select");
  const bordered = (box) => {
    const s = getComputedStyle(box);
    return parseFloat(s.borderTopWidth) > 0 && parse(s.borderTopColor)[3] > 0;
  };
  // The box whose border draws a field: its own, else that of a box drawn around it (the composer's).
  const boundaryOf = (el) => {
    for (let box = el, i = 0; box && box !== document.body && i < 4; i++, box = box.parentElement) {
      if (bordered(box)) return box;
    }
    return null;
  };

  function judge(failures, what, el, text, fgValue, opacity, ground, min) {
    const fg = parse(fgValue);
    fg[3] *= opacity;
    const r = ratio(over(fg, ground.colour), ground.colour);
    if (r + 1e-9 >= min) return;
    failures.push({
      what, where: where(el), text, ratio: Math.round(r * 100) / 100, need: min,
      pair: `${named(fgValue)}${opacity < 1 ? ` at ${Math.round(opacity * 100) / 100}` : ""} on ${ground.name}`,
      colours: `${hex(over(fg, ground.colour))} on ${hex(ground.colour)}`,
    });
  }

  function pageFailures() {
    const failures = [];
    for (const el of document.body.querySelectorAll("*")) {
      if (!visible(el) || inactive(el)) continue;
      const style = getComputedStyle(el);
      const field = isField(el);
      const text = [...el.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent).join("").trim() ||
        (field ? el.value : "");
      const ground = groundOf(el);
      if (text) {
        const size = parseFloat(style.fontSize);
        const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
        judge(failures, "text", el, text.slice(0, 40), style.color, opacityOf(el), ground, large ? 3 : 4.5);
      }
      if (!field) continue;
      if (el.placeholder && !el.value) {
        const placeholder = getComputedStyle(el, "::placeholder");
        judge(failures, "placeholder", el, el.placeholder, placeholder.color,
          Number(placeholder.opacity) * opacityOf(el), ground, 4.5);
      }
      // A field drawn without any border reads as the text it edits (a title edited in place): only a
      // drawn boundary is checked; its focus indicator still is.
      const box = boundaryOf(el);
      if (!box) continue;
      const border = getComputedStyle(box).borderTopColor;
      judge(failures, "field boundary, outside", box, "", border, 1, groundOf(box.parentElement), 3);
      judge(failures, "field boundary, inside", box, "", border, 1, groundOf(box), 3);
    }
    return failures;
  }

  // The border each field's box shows at rest, so the focused one can be set against it.
  const resting = new WeakMap();
  function noteResting() {
    for (const el of document.body.querySelectorAll("input, textarea, select")) {
      const box = isField(el) ? boundaryOf(el) : null;
      if (box) resting.set(box, getComputedStyle(box).borderTopColor);
    }
  }

  // The focused element's indicator: its outline, else the border a field (or its box) takes on focus, which
  // must stand out from the page around it and from the same border at rest.
  function focusFailure() {
    const el = document.activeElement;
    if (!el || el === document.body) return null;
    const style = getComputedStyle(el);
    const failures = [];
    if (style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0) {
      judge(failures, "focus outline", el, el.textContent.trim().slice(0, 40), style.outlineColor, 1,
        groundOf(el.parentElement), 3);
    } else {
      const box = boundaryOf(el);
      if (!box) return { what: "focus", where: where(el), text: "no focus indicator", ratio: 0, need: 3 };
      const border = getComputedStyle(box).borderTopColor;
      judge(failures, "focus border", box, "", border, 1, groundOf(box.parentElement), 3);
      // The border shows the focus: it must change from the same border at rest by 3:1 too, whatever else
      // changes with it (a halo too faint to be seen on its own).
      const rest = resting.get(box);
      if (rest) {
        judge(failures, "focus border against its resting one", box, "", border, 1,
          { colour: over(parse(rest), groundOf(box.parentElement).colour), name: `${named(rest)} at rest` }, 3);
      }
    }
    return failures[0] ?? null;
  }

  window.__contrast = { pageFailures, focusFailure, noteResting };
}

// Colours are read once the page's transitions (a border that turns on focus) have ended.
const settled = (page) =>
  page.waitForFunction(() => document.getAnimations().every((a) => !(a instanceof CSSTransition)));

// Every failure on the page as it stands, then at every stop Tab reaches (at most `stops`).
export async function contrastFailures(page, { stops = 80 } = {}) {
  await page.evaluate(install);
  await settled(page);
  const failures = await page.evaluate(() => window.__contrast.pageFailures());
  await page.evaluate(() => document.activeElement?.blur?.());
  await settled(page);
  await page.evaluate(() => window.__contrast.noteResting());
  const seen = new Set();
  for (let i = 0; i < stops; i++) {
    await page.keyboard.press("Tab");
    const stop = await page.evaluate(() => {
      const el = document.activeElement;
      if (!el || el === document.body) return null;
      el.dataset.contrastStop ??= String(document.querySelectorAll("[data-contrast-stop]").length);
      return el.dataset.contrastStop;
    });
    if (stop === null || seen.has(stop)) break;
    seen.add(stop);
    await settled(page);
    const failure = await page.evaluate(() => window.__contrast.focusFailure());
    if (failure) failures.push(failure);
  }
  return failures;
}

// One line a failure, for the assertion's message.
export const describeFailures = (failures) =>
  failures.map((f) => `${f.what} ${f.ratio}:1 < ${f.need}:1 — ${f.pair ?? ""} (${f.colours ?? ""}) at ${f.where}` +
    (f.text ? ` "${f.text}"` : "")).join("\n");
