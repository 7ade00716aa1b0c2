// @ts-check
// Hover hints replace the system tooltip: a `title` moves to `data-mv-hint` and one shared popover
// shows it near the element, with the delays below.
import { el } from './elements.js';

const HINT_DELAY_MS = 250;
const HINT_REOPEN_MS = 400;
const HINT_MOVE_WINDOW_MS = 1000;
const HINT_IDLE_MS = 5000;
const HINT_CHECK_MS = 250;
const HINT_GAP_PX = 8;

const hint = {
  element: null, // the shared hint element, created on first use
  target: null, // the element whose hint is shown or pending
  shown: false,
  timer: 0,
  watch: 0,
  closedAt: -Infinity,
  movedAt: -Infinity,
  x: NaN,
  y: NaN,
};

function namedOtherwise(node) {
  return (
    node.hasAttribute('aria-label') ||
    node.hasAttribute('aria-labelledby') ||
    (node.textContent || '').trim() !== '' ||
    (node instanceof HTMLImageElement && node.alt !== '')
  );
}

function convertTitle(node) {
  const title = node.getAttribute('title');
  if (title === null) return;
  node.setAttribute('data-mv-hint', title);
  if (!namedOtherwise(node)) node.setAttribute('aria-description', title);
  node.removeAttribute('title');
}

function hintElement() {
  if (!hint.element) {
    const node = el('div', 'mv-tooltip mv-block mv-hint');
    node.setAttribute('role', 'tooltip');
    node.id = 'mv-hint';
    if ('popover' in HTMLElement.prototype) node.popover = 'manual';
    else node.hidden = true;
    hint.element = node;
  }
  return hint.element;
}

function hovered(node) {
  try {
    return node.isConnected && node.matches(':hover');
  } catch (_) {
    return false;
  }
}

function closeHint() {
  clearTimeout(hint.timer);
  clearInterval(hint.watch);
  hint.timer = 0;
  hint.watch = 0;
  if (hint.shown && hint.element) {
    const node = hint.element;
    if (node.popover === 'manual') {
      try {
        node.hidePopover();
      } catch (_) {
        // already hidden
      }
    } else {
      node.hidden = true;
    }
    hint.closedAt = performance.now();
  }
  hint.shown = false;
  hint.target = null;
}

function placeHint(node, target) {
  const box = target.getBoundingClientRect();
  const size = node.getBoundingClientRect();
  const width = window.innerWidth;
  const height = window.innerHeight;
  let top = box.top - HINT_GAP_PX - size.height;
  if (top < HINT_GAP_PX) top = box.bottom + HINT_GAP_PX;
  top = Math.max(HINT_GAP_PX, Math.min(top, height - HINT_GAP_PX - size.height));
  let left = box.left + box.width / 2 - size.width / 2;
  left = Math.max(HINT_GAP_PX, Math.min(left, width - HINT_GAP_PX - size.width));
  const style = node.style;
  style.position = 'fixed';
  style.margin = '0';
  style.inset = 'auto';
  style.left = `${Math.round(left)}px`;
  style.top = `${Math.round(top)}px`;
}

function openHint(target) {
  hint.timer = 0;
  const text = target.getAttribute('data-mv-hint');
  const now = performance.now();
  if (!text || !hovered(target) || now - hint.movedAt > HINT_MOVE_WINDOW_MS) {
    hint.target = null;
    return;
  }
  const node = hintElement();
  const parent = target.closest('.mv-app') || document.body;
  if (node.parentNode !== parent) parent.appendChild(node);
  node.textContent = text;
  if (node.popover === 'manual') node.showPopover();
  else node.hidden = false;
  hint.shown = true;
  placeHint(node, target);
  hint.watch = setInterval(() => {
    if (!hovered(target) || performance.now() - hint.movedAt > HINT_IDLE_MS) closeHint();
  }, HINT_CHECK_MS);
}

function scheduleHint(target) {
  const now = performance.now();
  const quick = hint.shown || now - hint.closedAt < HINT_REOPEN_MS;
  if (hint.shown || hint.timer) closeHint();
  hint.target = target;
  hint.timer = setTimeout(() => openHint(target), quick ? 0 : HINT_DELAY_MS);
}

/** Installs the document-wide watchers; called once at load. */
export function watchHints() {

  document.addEventListener(
    'pointermove',
    (event) => {
      if (event.clientX !== hint.x || event.clientY !== hint.y) {
        hint.x = event.clientX;
        hint.y = event.clientY;
        hint.movedAt = performance.now();
      }
    },
    true,
  );
  document.addEventListener(
    'pointerover',
    (event) => {
      if (event.pointerType !== 'mouse' || !(event.target instanceof Element)) return;
      const target = event.target.closest('[title], [data-mv-hint]');
      if (!target || target === hint.element) return;
      convertTitle(target);
      if (target !== hint.target) scheduleHint(target);
    },
    true,
  );
  document.addEventListener(
    'pointerout',
    (event) => {
      const target = hint.target;
      if (target && !(event.relatedTarget instanceof Node && target.contains(event.relatedTarget))) closeHint();
    },
    true,
  );
  for (const type of ['pointerdown', 'keydown', 'wheel', 'scroll']) {
    document.addEventListener(type, () => closeHint(), { capture: true, passive: true });
  }
  window.addEventListener('blur', () => closeHint());
  document.addEventListener('visibilitychange', () => closeHint());

}
