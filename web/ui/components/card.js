// @ts-check
// A card: icon, title, value, body, its children in a content block, and a footer.
import { appendChildren, current } from '../build.js';
import { el, iconImage, textEl } from '../elements.js';
import { isText } from '../texts.js';

export const name = 'mv-card';

export const definition = {
  category: 'layout', family: 'pattern', composite: true,
  variants: ['default', 'ultra', 'directory-header', 'directory-footer', 'product-summary', 'dashboard', 'page'],
  densities: ['default', 'compact'], events: ['change'],
  props: [
    'id', 'value', 'title', 'body', 'meta', 'footer', 'icon', 'layout', 'activePanel', 'columnCount',
    'gridPreset', 'visibleItems', 'visibleLines', 'framed', 'sticky', 'qr', 'cover', 'image', 'widgets',
    'editing',
  ],
};

export function render(record, ctx) {
  const { props } = record.config;
  const locale = record.locale;
  const root = el('article');
  root.setAttribute('data-framed', props.framed === false ? 'false' : 'true');
  const layout = props.layout || 'stack';
  root.setAttribute('data-layout', layout);
  if (props.sticky === true) root.setAttribute('data-sticky', 'true');
  if (typeof props.icon === 'string' && props.icon !== '') {
    const icon = iconImage(props.icon, 20, undefined, locale);
    icon.classList.add('mv-card__icon');
    root.appendChild(icon);
  }
  if (isText(props.title)) {
    const title = textEl('h3', 'mv-card__title', props.title, locale);
    if (typeof props.id === 'string' && props.id !== '') {
      title.id = `${props.id}-title`;
      // A page may move focus to the title when the card replaces another one.
      title.tabIndex = -1;
      root.setAttribute('aria-labelledby', title.id);
    }
    root.appendChild(title);
  }
  const value = current(record, 'value');
  if (isText(value)) root.appendChild(textEl('div', 'mv-card__value', value, locale));
  const meta = isText(props.body) ? props.body : props.meta;
  if (isText(meta)) root.appendChild(textEl('p', 'mv-card__meta', meta, locale));
  record.placesChildren = true;
  if (record.config.children.length) {
    const content = el('div', 'mv-card__content');
    content.setAttribute('data-layout', layout);
    content.setAttribute('data-columns', String(typeof props.columnCount === 'number' ? props.columnCount : 2));
    appendChildren(record, content, ctx, record.config.children);
    root.appendChild(content);
  }
  if (isText(props.footer)) root.appendChild(textEl('footer', 'mv-card__footer', props.footer, locale));
  return root;
}
