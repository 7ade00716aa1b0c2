// @ts-check
// A switch: a checkbox whose state (on or off) follows its checked flag.
import { isBlocked, listen } from '../build.js';
import { controlValid } from '../controls.js';
import { has } from '../data.js';
import { isText } from '../texts.js';
import { el, textEl } from '../elements.js';
import { emit } from '../events.js';
import { shown } from '../patch.js';

export const name = 'mv-switch';

export const definition = {
  category: 'form', family: 'form', states: ['off', 'on', 'disabled'], events: ['change'],
  props: ['id', 'name', 'message', 'checked', 'disabled'],
};

export function render(record, ctx) {
  const { props } = record.config;
  const locale = record.locale;
  const root = el('label', 'mv-choice');
  const input = el('input');
  input.type = 'checkbox';
  input.setAttribute('role', 'switch');
  if (typeof props.name === 'string') input.name = props.name;
  input.checked = has(record.values, 'checked')
    ? record.values.checked === true
    : props.checked === true || record.state === 'on';
  // The state mirrors the checked flag, so that snapshots and styles agree with the box.
  if (record.state === 'on' || record.state === 'off') record.state = input.checked ? 'on' : 'off';
  if (isBlocked(record)) input.disabled = true;
  record.focusTarget = input;
  root.appendChild(input);
  root.appendChild(el('span', 'mv-switch__track'));
  if (isText(props.message)) root.appendChild(textEl('span', 'mv-switch__label', props.message, locale));
  listen(ctx, record, input, 'change', () => {
    if (isBlocked(record)) return;
    const checked = shown(input).checked;
    record.values.checked = checked;
    if (record.state !== 'disabled') {
      record.state = checked ? 'on' : 'off';
      shown(root).setAttribute('data-state', record.state);
      shown(root).classList.toggle('is-on', checked);
    }
    emit(record, 'change', { value: checked, checked, valid: controlValid(input) });
  });
  record.placesChildren = true;
  return root;
}
