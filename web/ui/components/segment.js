// @ts-check
// A segmented control: one chosen item among buttons, moved by pointer or arrow keys.
import { current, isBlocked, listen } from '../build.js';
import { isConfigLike, isScalarText } from '../data.js';
import { el, iconImage, textEl } from '../elements.js';
import { emit } from '../events.js';
import { shown } from '../patch.js';
import { COPY, isText, resolveText } from '../texts.js';

export const name = 'mv-segment';

export const definition = {
  category: 'navigation', family: 'navigation', variants: ['gallery'], states: ['default', 'active', 'disabled'],
  events: ['change'], props: ['id', 'ariaMessage', 'items', 'selectedId', 'disabled', 'orientation'],
};

function segmentEntries(items) {
  return (Array.isArray(items) ? items : []).map((item, i) => {
    if (isConfigLike(item)) {
      const id = item.id !== undefined ? item.id : item.value !== undefined ? item.value : i;
      return {
        id,
        label: item.label !== undefined ? item.label : id,
        value: item.value !== undefined ? item.value : id,
        icon: typeof item.icon === 'string' ? item.icon : '',
        disabled: item.disabled === true,
        marked: item.selected === true || item.active === true,
      };
    }
    const id = isScalarText(item) ? item : i;
    return { id, label: item, value: id, icon: '', disabled: false, marked: false };
  });
}

export function render(record, ctx) {
  const { props } = record.config;
  const locale = record.locale;
  const root = el('div');
  root.setAttribute('role', 'group');
  root.setAttribute('aria-label', resolveText(isText(props.ariaMessage) ? props.ariaMessage : COPY.navigation, locale));
  const vertical = props.orientation === 'vertical';
  if (typeof props.orientation === 'string') root.setAttribute('data-orientation', props.orientation);
  const entries = segmentEntries(props.items);
  const blocked = isBlocked(record);
  const selectedId = current(record, 'selectedId');
  let chosen = entries.findIndex((e) => !e.disabled && selectedId !== undefined && String(e.id) === String(selectedId));
  if (chosen < 0) chosen = entries.findIndex((e) => !e.disabled && e.marked);
  if (chosen < 0) chosen = entries.findIndex((e) => !e.disabled);
  const built = entries.map((entry, i) => {
    const button = el('button', 'mv-segment__item');
    button.type = 'button';
    button.setAttribute('data-id', String(entry.id));
    if (entry.icon) button.appendChild(iconImage(entry.icon, 16, undefined, locale));
    button.appendChild(textEl('span', 'mv-segment__label', entry.label, locale));
    button.setAttribute('aria-pressed', i === chosen ? 'true' : 'false');
    if (i === chosen) button.classList.add('is-active');
    if (entry.disabled || blocked) button.disabled = true;
    root.appendChild(button);
    return button;
  });
  const choose = (index) => {
    if (index === chosen || index < 0) return;
    const buttons = built.map(shown);
    buttons[chosen]?.classList.remove('is-active');
    buttons[chosen]?.setAttribute('aria-pressed', 'false');
    chosen = index;
    buttons[index].classList.add('is-active');
    buttons[index].setAttribute('aria-pressed', 'true');
    const entry = entries[index];
    record.values.selectedId = entry.id;
    emit(record, 'change', { id: entry.id, index, value: entry.value });
  };
  listen(ctx, record, root, 'click', (event) => {
    const buttons = built.map(shown);
    const index = buttons.indexOf(/** @type {Element} */ (event.target).closest?.('.mv-segment__item'));
    if (index >= 0 && !isBlocked(record) && !entries[index].disabled) choose(index);
  });
  listen(ctx, record, root, 'keydown', (event) => {
    if (isBlocked(record) || event.altKey || event.ctrlKey || event.metaKey) return;
    const buttons = built.map(shown);
    const enabled = entries.map((e, i) => (e.disabled ? -1 : i)).filter((i) => i >= 0);
    if (!enabled.length) return;
    const from = buttons.indexOf(/** @type {HTMLButtonElement} */ (document.activeElement));
    const at = enabled.indexOf(from >= 0 ? from : chosen);
    const next = vertical ? 'ArrowDown' : 'ArrowRight';
    const prev = vertical ? 'ArrowUp' : 'ArrowLeft';
    let target;
    if (event.key === next) target = enabled[(at + 1 + enabled.length) % enabled.length];
    else if (event.key === prev) target = enabled[(at - 1 + enabled.length) % enabled.length];
    else if (event.key === 'Home') target = enabled[0];
    else if (event.key === 'End') target = enabled[enabled.length - 1];
    else return;
    event.preventDefault();
    buttons[target].focus();
    choose(target);
  });
  record.placesChildren = true;
  return root;
}
