// @ts-check
// The application shell: the page's frame, its theme, language and background, and a main region
// holding the children.
import { appendChildren } from '../build.js';
import { isPlainObject } from '../data.js';
import { el } from '../elements.js';

export const name = 'mv-app';

export const definition = {
  category: 'shell', family: 'shell', variants: ['expanded', 'collapsed'], events: ['change'],
  props: ['id', 'sidebar', 'layout', 'theme', 'locale', 'background', 'transparency', 'children'],
};

export function render(record, ctx) {
  const { props } = record.config;
  const root = el('div');
  const sidebar =
    props.sidebar === 'expanded' || props.sidebar === 'collapsed'
      ? props.sidebar
      : record.config.variant || 'expanded';
  root.setAttribute('data-sidebar', sidebar);
  if (typeof props.theme === 'string') root.setAttribute('data-theme', props.theme);
  root.lang = record.locale;
  root.setAttribute('data-layout', props.layout || 'workspace');
  const preset = isPlainObject(props.background) ? props.background.preset : props.background;
  if (typeof preset === 'string' && preset !== '') root.setAttribute('data-liquid-bg', preset);
  if (typeof props.transparency === 'number') {
    root.style.setProperty('--mv-transparency', String(props.transparency));
  }
  const main = el('main', 'mv-main');
  record.placesChildren = true;
  if (props.children !== undefined) {
    appendChildren(record, main, ctx, Array.isArray(props.children) ? props.children : [props.children], 'p');
  }
  appendChildren(record, main, ctx, record.config.children);
  root.appendChild(main);
  return root;
}
