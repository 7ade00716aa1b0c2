// Text contrast as the user sees it: every visible text of the window against the pixels actually
// behind it (the glass, the wallpaper through it, a button's fill), measured in a screenshot taken
// with all text made transparent. WCAG 2.1 AA: 4.5:1, or 3:1 for large text (24 px and more, or
// 18.66 px and more at weight 700 and more). Text of disabled controls is exempt (WCAG's inactive
// components).
//
//   const shortfalls = await measureContrast(page);   // [] when every text passes
import { decodePng } from './png.mjs';

const HIDE_TEXT = `
  *, *::before, *::after, ::placeholder {
    color: transparent !important;
    -webkit-text-fill-color: transparent !important;
    text-shadow: none !important;
    caret-color: transparent !important;
  }`;

/** Relative luminance of an sRGB colour with channels 0..255. */
function luminance([r, g, b]) {
  const lin = (c) => {
    const s = c / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

export function contrastRatio(a, b) {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

/**
 * Every text run on screen: its boxes, colour (with the opacity of its element and ancestors),
 * size and weight. Text nodes, and the values of inputs and selects.
 * @param {import('playwright-core').Page} page
 */
function textRuns(page) {
  return page.evaluate(() => {
    const runs = [];
    const inactive = (el) => el.closest(':disabled, [aria-disabled="true"]') !== null;
    const opacityOf = (el) => {
      let value = 1;
      for (let node = el; node; node = node.parentElement) value *= Number(getComputedStyle(node).opacity);
      return value;
    };
    const visible = (el) =>
      el.checkVisibility({ opacityProperty: true, visibilityProperty: true }) &&
      !el.closest('.mv-visually-hidden, .mv-sr-only');
    const describe = (el) => `${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''}${el.className && typeof el.className === 'string' ? '.' + el.className.trim().split(/\s+/).join('.') : ''}`;
    const add = (el, rects, text) => {
      const style = getComputedStyle(el);
      const boxes = rects
        .filter((r) => r.width > 2 && r.height > 2)
        .map((r) => [r.left, r.top, r.right, r.bottom]);
      if (!boxes.length) return;
      runs.push({
        text: text.slice(0, 60),
        where: describe(el),
        color: style.color,
        opacity: opacityOf(el),
        size: parseFloat(style.fontSize),
        weight: Number(style.fontWeight),
        boxes,
      });
    };
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const el = node.parentElement;
      if (!el || !node.textContent.trim() || el.closest('select, option, script, style')) continue;
      if (!visible(el) || inactive(el)) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      add(el, [...range.getClientRects()], node.textContent.trim());
    }
    for (const el of document.querySelectorAll('input, select')) {
      const value = el instanceof HTMLSelectElement ? el.selectedOptions[0]?.textContent ?? '' : el.value;
      if (!value || !visible(el) || inactive(el) || (el instanceof HTMLInputElement && el.type === 'checkbox')) continue;
      const box = el.getBoundingClientRect();
      const style = getComputedStyle(el);
      const left = box.left + parseFloat(style.paddingLeft) + parseFloat(style.borderLeftWidth);
      const right = box.right - parseFloat(style.paddingRight) - parseFloat(style.borderRightWidth);
      const size = parseFloat(style.fontSize);
      const middle = box.top + box.height / 2;
      add(el, [new DOMRect(left, middle - size / 2, right - left, size)], value);
    }
    return runs;
  });
}

/** "rgb(1, 2, 3)" or "rgba(1, 2, 3, .5)" or "color(srgb ...)" -> [r, g, b, a] with channels 0..255. */
function parseColor(text) {
  let m = /^rgba?\(([^)]+)\)$/.exec(text);
  if (m) {
    const parts = m[1].split(/[\s,/]+/).filter(Boolean).map(Number);
    return [parts[0], parts[1], parts[2], parts.length > 3 ? parts[3] : 1];
  }
  m = /^color\(srgb ([^)]+)\)$/.exec(text);
  if (m) {
    const parts = m[1].split(/[\s/]+/).filter(Boolean).map(Number);
    return [parts[0] * 255, parts[1] * 255, parts[2] * 255, parts.length > 3 ? parts[3] : 1];
  }
  throw new Error(`unknown colour ${text}`);
}

/**
 * The texts on screen whose contrast falls short, as readable lines; [] when all pass.
 * @param {import('playwright-core').Page} page
 * @returns {Promise<string[]>}
 */
export async function measureContrast(page) {
  const runs = await textRuns(page);
  const style = await page.addStyleTag({ content: HIDE_TEXT });
  const image = decodePng(await page.screenshot());
  await style.evaluate((node) => {
    node.remove();
    // Colour transitions from the hidden text back to the real one end at once, so that what
    // the test looks at next sees the page as it was.
    for (const animation of document.getAnimations()) {
      if (animation instanceof CSSTransition) animation.finish();
    }
  });
  const shortfalls = [];
  for (const run of runs) {
    const [r, g, b, a] = parseColor(run.color);
    const alpha = a * run.opacity;
    const large = run.size >= 24 || (run.size >= 18.66 && run.weight >= 700);
    const need = large ? 3 : 4.5;
    let worst = Infinity;
    for (const [left, top, right, bottom] of run.boxes) {
      const x0 = Math.max(0, Math.floor(left));
      const y0 = Math.max(0, Math.floor(top));
      const x1 = Math.min(image.width, Math.ceil(right));
      const y1 = Math.min(image.height, Math.ceil(bottom));
      for (let y = y0; y < y1; y++) {
        for (let x = x0; x < x1; x++) {
          const i = (y * image.width + x) * image.channels;
          const bg = [image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]];
          const fg = [0, 1, 2].map((c) => bg[c] + ([r, g, b][c] - bg[c]) * alpha);
          worst = Math.min(worst, contrastRatio(fg, bg));
        }
      }
    }
    if (worst < need) {
      shortfalls.push(`"${run.text}" (${run.where}, ${run.size}px/${run.weight}): ${worst.toFixed(2)}:1, needs ${need}:1`);
    }
  }
  return shortfalls;
}
