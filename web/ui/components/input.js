// @ts-check
// A text-like input.
import { applyInputProps, INPUT_TYPES, reportValues } from '../controls.js';
import { el } from '../elements.js';
import { shown } from '../patch.js';

export const name = 'mv-input';

export const definition = {
  category: 'form', family: 'form', states: ['default', 'focus', 'error', 'disabled', 'readonly'],
  events: ['input', 'change', 'blur'],
  props: [
    'id', 'name', 'value', 'placeholder', 'ariaMessage', 'disabled', 'readonly', 'label', 'ariaLabel',
    'description', 'error', 'required', 'type', 'min', 'max', 'step', 'minLength', 'maxLength', 'pattern',
    'autocomplete', 'inputMode', 'spellcheck',
  ],
};

export function render(record, ctx) {
  const { props } = record.config;
  const input = el('input');
  input.type = INPUT_TYPES.has(props.type) ? props.type : 'text';
  applyInputProps(record, input, props);
  record.placesChildren = true; // an input holds no children
  reportValues(ctx, record, input, ['input', 'change', 'blur']);
  if (record.state === 'focus') ctx.afterInsert.push(() => shown(input).focus({ preventScroll: true }));
  return input;
}
