// @ts-check
// A native select: options from a list or a value-to-label object, an optional placeholder.
import { current } from '../build.js';
import { accessibleName, applyValidity, reportValues } from '../controls.js';
import { isConfigLike, isPlainObject } from '../data.js';
import { el, textEl } from '../elements.js';
import { shown } from '../patch.js';
import { isText, resolveText } from '../texts.js';

export const name = 'mv-select';

export const definition = {
  category: 'form', family: 'form', states: ['default', 'focus', 'error', 'disabled'], events: ['change'],
  props: [
    'id', 'placement', 'name', 'value', 'options', 'placeholder', 'disabled', 'label', 'ariaMessage',
    'ariaLabel', 'description', 'error', 'required', 'multiple',
  ],
};

function selectEntries(options) {
  if (isPlainObject(options)) {
    return Object.keys(options).map((key) => ({ value: key, label: options[key], disabled: false }));
  }
  return (Array.isArray(options) ? options : []).map((option) =>
    isConfigLike(option)
      ? {
          value: option.value === undefined ? '' : String(option.value),
          label: option.label !== undefined ? option.label : option.value,
          disabled: option.disabled === true,
        }
      : { value: resolveText(option, 'en'), label: option, disabled: false },
  );
}

export function render(record, ctx) {
  const { props } = record.config;
  const locale = record.locale;
  const select = el('select');
  select.setAttribute('data-placement', typeof props.placement === 'string' ? props.placement : 'auto');
  if (typeof props.name === 'string') select.name = props.name;
  if (props.multiple === true) select.multiple = true;
  if (props.required === true) select.required = true;
  const value = current(record, 'value');
  const wanted = (Array.isArray(value) ? value : value === undefined || value === null ? [] : [value]).map(String);
  const entries = selectEntries(props.options);
  const matched = entries.some((entry) => wanted.includes(entry.value));
  if (isText(props.placeholder)) {
    const option = textEl('option', '', props.placeholder, locale);
    option.value = '';
    option.disabled = true;
    option.selected = !matched;
    select.appendChild(option);
  }
  for (const entry of entries) {
    const option = textEl('option', '', entry.label, locale);
    option.value = entry.value;
    if (entry.disabled) option.disabled = true;
    if (wanted.includes(entry.value)) option.selected = true;
    select.appendChild(option);
  }
  const name = accessibleName(props);
  if (name !== undefined) select.setAttribute('aria-label', resolveText(name, locale));
  if (isText(props.description)) select.setAttribute('aria-description', resolveText(props.description, locale));
  applyValidity(record, select, props);
  reportValues(ctx, record, select, ['change']);
  if (record.state === 'focus') ctx.afterInsert.push(() => shown(select).focus({ preventScroll: true }));
  record.placesChildren = true;
  return select;
}
