// @ts-check
// A button: icon or spinner, label, an optional pressed state; reports `activate`.
import { current, isBlocked, isBusy, listen } from '../build.js';
import { el, iconImage, textEl, visuallyHidden } from '../elements.js';
import { emit } from '../events.js';
import { shown } from '../patch.js';
import { COPY, isText } from '../texts.js';

export const name = 'mv-btn';

export const definition = {
  category: 'action', family: 'action', composite: true,
  variants: ['primary', 'secondary', 'ghost', 'danger', 'icon', 'compact', 'full'],
  states: ['default', 'hover', 'focus', 'active', 'loading', 'disabled'], events: ['activate'],
  props: [
    'id', 'message', 'icon', 'type', 'disabled', 'action', 'label', 'ariaMessage', 'ariaLabel', 'iconSize',
    'loading', 'toggle', 'pressed', 'value',
  ],
};

export function render(record, ctx) {
  const { props } = record.config;
  const locale = record.locale;
  const root = el('button');
  root.type = props.type === 'submit' || props.type === 'reset' ? props.type : 'button';
  const size = typeof props.iconSize === 'number' ? props.iconSize : 18;
  if (isBusy(record)) {
    const spinner = iconImage('loader-circle', size, undefined, locale);
    spinner.classList.add('mv-btn__spinner');
    root.appendChild(spinner);
  } else if (typeof props.icon === 'string' && props.icon !== '') {
    root.appendChild(iconImage(props.icon, size, undefined, locale));
  }
  const label = [props.label, props.message, props.title, props.value].find(isText);
  root.appendChild(textEl('span', 'mv-btn__label', label ?? COPY.action, locale));
  if (isBusy(record)) root.appendChild(visuallyHidden(textEl('span', '', COPY.loading, locale)));
  if (props.toggle === true) root.setAttribute('aria-pressed', current(record, 'pressed') === true ? 'true' : 'false');
  listen(ctx, record, root, 'click', (event) => {
    if (isBlocked(record)) {
      event.preventDefault();
      return;
    }
    if (props.toggle === true) {
      record.values.pressed = current(record, 'pressed') !== true;
      shown(root).setAttribute('aria-pressed', String(record.values.pressed));
    }
    emit(record, 'activate', {
      value: props.value === undefined ? null : props.value,
      action: props.action === undefined ? null : props.action,
    });
  });
  return root;
}
