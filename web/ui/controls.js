// @ts-check
// What the form controls share: native attributes, validity, the value a control reports and the
// reports of value changes.
import { current, isBlocked, listen } from './build.js';
import { emit } from './events.js';
import { setValidity, shown } from './patch.js';
import { COPY, copyText, isText, resolveText } from './texts.js';

export const INPUT_TYPES = new Set([
  'text', 'password', 'search', 'email', 'url', 'tel', 'number', 'date', 'time',
  'datetime-local', 'month', 'week',
]);

/** The value a form control reports: checked flag, selected list, number, or text. */
export function controlValue(control) {
  if (control instanceof HTMLInputElement) {
    if (control.type === 'checkbox' || control.type === 'radio') return control.checked;
    if (control.type === 'number') return Number.isFinite(control.valueAsNumber) ? control.valueAsNumber : null;
    return control.value;
  }
  if (control instanceof HTMLSelectElement && control.multiple) {
    return Array.from(control.selectedOptions, (option) => option.value);
  }
  return 'value' in control ? control.value : null;
}

export function controlValid(control) {
  return typeof control.checkValidity === 'function' ? control.checkValidity() : true;
}

export function accessibleName(props) {
  for (const key of ['ariaMessage', 'ariaLabel', 'label']) if (isText(props[key])) return props[key];
  return undefined;
}

/** Native attributes shared by the text-like inputs. */
export function applyInputProps(record, input, props) {
  const locale = record.locale;
  if (typeof props.name === 'string') input.name = props.name;
  const value = current(record, 'value');
  if (value !== undefined && value !== null) input.value = Array.isArray(value) ? value.join(',') : String(value);
  if (isText(props.placeholder)) input.placeholder = resolveText(props.placeholder, locale);
  if (props.readonly === true) input.readOnly = true;
  if (props.required === true) input.required = true;
  if (isBlocked(record)) input.disabled = true;
  for (const key of ['min', 'max', 'step']) if (props[key] !== undefined) input.setAttribute(key, String(props[key]));
  if (typeof props.minLength === 'number') input.setAttribute('minlength', String(props.minLength));
  if (typeof props.maxLength === 'number') input.setAttribute('maxlength', String(props.maxLength));
  if (typeof props.pattern === 'string') input.setAttribute('pattern', props.pattern);
  if (typeof props.autocomplete === 'string') input.setAttribute('autocomplete', props.autocomplete);
  if (typeof props.inputMode === 'string') input.setAttribute('inputmode', props.inputMode);
  if (typeof props.spellcheck === 'boolean') input.spellcheck = props.spellcheck;
  input.setAttribute('aria-label', resolveText(accessibleName(props) ?? COPY.field, locale));
  if (isText(props.description)) input.setAttribute('aria-description', resolveText(props.description, locale));
  applyValidity(record, input, props);
}

export function applyValidity(record, control, props) {
  if (isText(props.error)) {
    setValidity(control, resolveText(props.error, record.locale));
    control.setAttribute('aria-invalid', 'true');
  } else if (record.state === 'error') {
    setValidity(control, copyText('invalid', record.locale));
    control.setAttribute('aria-invalid', 'true');
  }
}

/** Wires `input`/`change`/`blur` reports of a value control; silent while blocked or read-only. */
export function reportValues(ctx, record, control, events) {
  const silent = () => isBlocked(record) || record.config.props.readonly === true;
  const report = (name) => () => {
    if (silent()) return;
    const live = shown(control);
    record.values.value = controlValue(live);
    emit(record, name, { value: record.values.value, valid: controlValid(live) });
  };
  if (events.includes('input')) listen(ctx, record, control, 'input', report('input'));
  if (events.includes('change')) listen(ctx, record, control, 'change', report('change'));
  if (events.includes('blur')) listen(ctx, record, control, 'blur', report('blur'));
}
