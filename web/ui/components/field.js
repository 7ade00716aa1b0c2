// @ts-check
// A field: a label bound to its control (an input unless given), help or error text, and the
// control's reports as its own.
import { buildTree, isBlocked, listen } from '../build.js';
import { normalize } from '../config.js';
import { accessibleName, controlValid, controlValue } from '../controls.js';
import { copyData, deepFreeze, isConfigLike } from '../data.js';
import { el, textEl } from '../elements.js';
import { emit } from '../events.js';
import { shown } from '../patch.js';
import { registry } from '../registry.js';
import { isText } from '../texts.js';

let autoId = 0;

export const name = 'mv-field';

export const definition = {
  category: 'form', family: 'form', variants: ['default', 'row'],
  states: ['default', 'focus', 'error', 'disabled', 'readonly'], events: ['change', 'blur'],
  props: ['id', 'label', 'description', 'error', 'required', 'control', 'disabled', 'readonly'],
};

const FIELD_INHERITED = ['required', 'disabled', 'readonly', 'error'];

export function render(record, ctx) {
  const { props } = record.config;
  const locale = record.locale;
  const root = el('div');
  const given = isConfigLike(props.control) ? props.control : normalize({ component: 'mv-input' });
  const control = copyData(given);
  const controlDef = registry.get(control.component);
  for (const key of FIELD_INHERITED) {
    if (props[key] !== undefined && controlDef.props.includes(key) && control.props[key] === undefined) {
      control.props[key] = props[key];
    }
  }
  if (
    isText(props.label) &&
    controlDef.props.includes('label') &&
    control.props.label === undefined &&
    accessibleName(control.props) === undefined
  ) {
    control.props.label = props.label;
  }
  if (typeof control.props.id !== 'string' || control.props.id === '') {
    control.props.id = typeof props.id === 'string' && props.id !== '' ? `${props.id}-control` : `mv-auto-${++autoId}`;
  }
  const kid = buildTree(deepFreeze(control), ctx, given);
  record.control = kid;
  const target = kid.focusTarget || kid.root;
  if (!target.id) target.id = `${kid.root.id}-input`;
  if (isText(props.label)) {
    const label = textEl('label', 'mv-field__label', props.label, locale);
    label.htmlFor = target.id;
    root.appendChild(label);
  }
  root.appendChild(kid.root);
  let note = null;
  if (isText(props.error)) {
    note = textEl('div', 'mv-field__error', props.error, locale);
    note.setAttribute('role', 'alert');
  } else if (isText(props.description)) {
    note = textEl('div', 'mv-field__help', props.description, locale);
  }
  if (note) {
    note.id = `${target.id}-note`;
    const before = target.getAttribute('aria-describedby');
    target.setAttribute('aria-describedby', before ? `${before} ${note.id}` : note.id);
    root.appendChild(note);
  }
  const silent = () => isBlocked(record) || props.readonly === true;
  listen(ctx, record, root, 'change', () => {
    if (!silent()) emit(record, 'change', { value: controlValue(shown(target)) });
  });
  listen(ctx, record, root, 'focusout', (event) => {
    if (silent() || shown(root).contains(/** @type {Node} */ (event.relatedTarget))) return;
    emit(record, 'blur', { value: controlValue(shown(target)), valid: controlValid(shown(target)) });
  });
  return root;
}
