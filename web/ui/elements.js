// @ts-check
// Making elements: text reaches the DOM only as text nodes, icons only as images of the shipped
// icon files.
import { isPlainObject } from './data.js';
import { DEFAULT_ICON_SIZE, ICON_NAME, ICON_SIZES } from './icons.js';
import { isText, resolveText, runtimeLocale } from './texts.js';

export function el(tag, className) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  return node;
}

export function textEl(tag, className, value, locale) {
  const node = el(tag, className);
  node.textContent = resolveText(value, locale);
  return node;
}

export function visuallyHidden(node) {
  node.classList.add('mv-visually-hidden');
  const s = node.style;
  s.position = 'absolute';
  s.width = '1px';
  s.height = '1px';
  s.margin = '-1px';
  s.padding = '0';
  s.overflow = 'hidden';
  s.clip = 'rect(0 0 0 0)';
  s.whiteSpace = 'nowrap';
  s.border = '0';
  return node;
}

/** One icon image; `label` names it for assistive technology, otherwise it is hidden. */
export function iconImage(name, size, label, locale) {
  const img = el('img', 'mv-icon-image');
  img.src = `assets/icons/${name}.svg`;
  img.width = size;
  img.height = size;
  img.draggable = false;
  const text = label === undefined ? '' : resolveText(label, locale);
  img.alt = text;
  if (!text) img.setAttribute('aria-hidden', 'true');
  return img;
}

/** The public icon helper: a checked name, size and options. */

export function icon(name, size, options) {
  if (typeof name !== 'string' || !ICON_NAME.test(name)) throw new TypeError('Icon name must be a Lucide icon name.');
  const px = size === undefined ? DEFAULT_ICON_SIZE : size;
  if (!ICON_SIZES.includes(px)) throw new TypeError('Icon size must be 16, 18, 20, 22 or 24.');
  const opts = options === undefined ? {} : options;
  if (!isPlainObject(opts) || !Object.keys(opts).every((k) => k === 'label' || k === 'decorative')) {
    throw new TypeError('icon options support only label and decorative.');
  }
  if (opts.label !== undefined && !isText(opts.label)) throw new TypeError('icon label must be text or localized text.');
  return iconImage(name, px, opts.decorative === true ? undefined : opts.label, runtimeLocale);
}
