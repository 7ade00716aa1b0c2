// @ts-check
// Focus rings follow the keyboard: while the pointer was the last input, an element that gains
// focus and takes no typing carries `data-mv-pointer-focus` (the sheet draws no ring for it).

export const POINTER_FOCUS = 'data-mv-pointer-focus';

const MODIFIER_KEYS = new Set(['Meta', 'Control', 'Alt', 'Shift']);
const TYPING_INPUT_TYPES = new Set([
  'text', 'password', 'search', 'email', 'url', 'tel', 'number', 'date', 'time', 'datetime-local', 'month', 'week',
]);

// `pointer`: the pointer was the last input.
const input = { pointer: false };

function takesTyping(node) {
  if (node instanceof HTMLInputElement) return TYPING_INPUT_TYPES.has(node.type);
  return node instanceof HTMLTextAreaElement || node instanceof HTMLSelectElement || node.isContentEditable === true;
}

function clearPointerFocus() {
  for (const node of document.querySelectorAll(`[${POINTER_FOCUS}]`)) node.removeAttribute(POINTER_FOCUS);
}

/** Installs the document-wide watchers; called once at load. */
export function watchPointerFocus() {

  document.addEventListener(
    'pointerdown',
    () => {
      input.pointer = true;
    },
    true,
  );
  document.addEventListener(
    'keydown',
    (event) => {
      if (MODIFIER_KEYS.has(event.key) || event.metaKey || event.ctrlKey) return;
      input.pointer = false;
      clearPointerFocus();
    },
    true,
  );
  document.addEventListener(
    'focusin',
    (event) => {
      const node = event.target;
      if (input.pointer && node instanceof Element && !takesTyping(node)) node.setAttribute(POINTER_FOCUS, 'true');
    },
    true,
  );
  document.addEventListener(
    'focusout',
    (event) => {
      if (event.target instanceof Element) event.target.removeAttribute(POINTER_FOCUS);
    },
    true,
  );

}
