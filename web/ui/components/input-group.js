// @ts-check
// An input with an action button: search, a secret shown on demand, or a value to copy.
import { isBlocked, listen } from '../build.js';
import { applyInputProps, INPUT_TYPES, reportValues } from '../controls.js';
import { el, iconImage, textEl, visuallyHidden } from '../elements.js';
import { emit } from '../events.js';
import { shown } from '../patch.js';
import { COPY, copyText, isText, resolveText } from '../texts.js';

export const name = 'mv-input-group';

export const definition = {
  category: 'form', family: 'form', variants: ['search', 'secret', 'copy', 'number', 'date', 'time'],
  events: ['input', 'change', 'action'],
  props: [
    'id', 'name', 'value', 'placeholder', 'actionMessage', 'disabled', 'label', 'ariaMessage', 'description',
    'error', 'required', 'readonly', 'min', 'max', 'step', 'type', 'icon', 'iconSize', 'stepper',
  ],
};

const GROUP_TYPES = { secret: 'password', number: 'number', date: 'date', time: 'time', search: 'search', copy: 'text' };

export function render(record, ctx) {
  const { props, variant } = record.config;
  const locale = record.locale;
  const root = el('div');
  const input = el('input', 'mv-input');
  input.type = GROUP_TYPES[variant] || (INPUT_TYPES.has(props.type) ? props.type : 'text');
  applyInputProps(record, input, props);
  root.appendChild(input);
  record.focusTarget = input;
  reportValues(ctx, record, input, ['input', 'change']);
  const status = visuallyHidden(el('div', 'mv-input-group__status'));
  status.setAttribute('role', 'status');
  status.setAttribute('aria-live', 'polite');
  const iconName = variant === 'copy' ? 'copy' : typeof props.icon === 'string' && props.icon !== '' ? props.icon : '';
  if (iconName) {
    const button = el('button', 'mv-icon-btn mv-input-group__action');
    button.type = 'button';
    const size = typeof props.iconSize === 'number' ? props.iconSize : 18;
    button.appendChild(iconImage(iconName, size, undefined, locale));
    const name = isText(props.actionMessage) ? props.actionMessage : variant === 'copy' ? COPY.copy : undefined;
    if (name !== undefined) button.setAttribute('aria-label', resolveText(name, locale));
    if (isBlocked(record)) button.disabled = true;
    listen(ctx, record, button, 'click', async () => {
      if (isBlocked(record)) return;
      const live = shown(input);
      const value = live.value;
      if (variant !== 'copy') {
        if (variant === 'secret') live.type = live.type === 'password' ? 'text' : 'password';
        emit(record, 'action', { value, action: variant || 'action' });
        return;
      }
      let copied = false;
      try {
        await navigator.clipboard.writeText(value);
        copied = true;
      } catch (_) {
        copied = false;
      }
      if (record.disposed) return;
      // A fresh element: WebKitGTK tells a screen reader of an inserted element, never of a
      // changed text.
      shown(status).replaceChildren(textEl('p', '', copyText(copied ? 'copied' : 'copyError', locale), locale));
      emit(record, 'action', { value, action: 'copy', copied });
    });
    root.appendChild(button);
  }
  root.appendChild(status);
  record.placesChildren = true;
  return root;
}
