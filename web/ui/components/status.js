// @ts-check
// A status line: icon, message and description.
import { el, iconImage, textEl } from '../elements.js';
import { isText } from '../texts.js';

export const name = 'mv-status';

export const definition = {
  category: 'feedback', family: 'feedback', variants: ['info', 'success', 'warning', 'danger'],
  props: ['id', 'message', 'description', 'icon'],
};

export function render(record) {
  const { props } = record.config;
  const locale = record.locale;
  // The texts are blocks of their own, not spans: a span laid out as a grid item is left out of
  // WebKitGTK's accessibility tree together with its text, so the status would read as empty.
  const root = el('div');
  root.setAttribute('role', 'status');
  if (typeof props.icon === 'string' && props.icon !== '') root.appendChild(iconImage(props.icon, 16, undefined, locale));
  if (isText(props.message)) root.appendChild(textEl('div', 'mv-status__message', props.message, locale));
  if (isText(props.description)) root.appendChild(textEl('div', 'mv-field__help', props.description, locale));
  return root;
}
