// @ts-check
// What carries over when a redraw puts new elements in place of old ones: focus and text
// selection, progress values (bars that grew glide from the old value), and the phase of endless
// CSS animations.

const FOCUSABLE = 'input, textarea, select, button, a[href], [tabindex]';
export const TEXT_INPUT_TYPES = new Set(['text', 'password', 'search', 'email', 'url', 'tel']);

const GLIDE_MS = 400;

function focusables(root) {
  const found = Array.from(root.querySelectorAll(FOCUSABLE));
  if (root.matches(FOCUSABLE)) found.unshift(root);
  return found;
}

/**
 * @param {Element} node
 * @returns {node is HTMLInputElement | HTMLTextAreaElement}
 */
function isTextInput(node) {
  return (node instanceof HTMLInputElement && TEXT_INPUT_TYPES.has(node.type)) || node instanceof HTMLTextAreaElement;
}

function barKey(bar, index) {
  return bar.id ? `id:${bar.id}` : `at:${index}`;
}

/** What must survive the redraw of `root`. */
export function remember(root) {
  const memory = { focusId: '', focusIndex: -1, selection: null, bars: new Map() };
  const active = document.activeElement;
  if (active && active !== document.body && root.contains(active)) {
    memory.focusId = active.id || '';
    memory.focusIndex = focusables(root).indexOf(active);
    if (isTextInput(active) && active.selectionStart !== null) {
      memory.selection = [active.selectionStart, active.selectionEnd, active.selectionDirection || 'none'];
    }
  }
  root.querySelectorAll('progress').forEach((bar, i) => {
    if (bar.hasAttribute('value')) memory.bars.set(barKey(bar, i), bar.value);
  });
  return memory;
}

function usable(node) {
  if (!node || node.disabled || node.hidden || node.closest('[hidden]')) return false;
  return typeof node.checkVisibility === 'function' ? node.checkVisibility() : true;
}

export function restoreFocus(memory, root) {
  if (!memory.focusId && memory.focusIndex < 0) return;
  let target = null;
  if (memory.focusId) {
    const byId = root.id === memory.focusId ? root : root.querySelector(`#${CSS.escape(memory.focusId)}`);
    if (usable(byId)) target = byId;
  }
  if (!target && memory.focusIndex >= 0) {
    const byIndex = focusables(root)[memory.focusIndex];
    if (usable(byIndex)) target = byIndex;
  }
  if (!target) return;
  target.focus({ preventScroll: true });
  if (memory.selection && isTextInput(target)) {
    try {
      target.setSelectionRange(memory.selection[0], memory.selection[1], memory.selection[2]);
    } catch (_) {
      // A type without selection (never the case for text-like inputs).
    }
  }
}

function prefersReducedMotion() {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

/** Bars that grew glide from their old value; returns a cancel function per glide. */
export function glideBars(memory, root) {
  const cancels = [];
  if (!memory.bars.size || prefersReducedMotion()) return cancels;
  root.querySelectorAll('progress').forEach((bar, i) => {
    const from = memory.bars.get(barKey(bar, i));
    if (from === undefined || !bar.hasAttribute('value')) return;
    const to = bar.value;
    if (!(to > from)) return;
    bar.value = from;
    const start = performance.now();
    let done = false;
    let frame = 0;
    const stop = (finalValue) => {
      if (done) return;
      done = true;
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      if (finalValue) bar.value = to;
    };
    const step = (now) => {
      if (done) return;
      const t = Math.min(1, Math.max(0, (now - start) / GLIDE_MS));
      if (t >= 1) {
        stop(true);
        return;
      }
      bar.value = from + (to - from) * (1 - Math.pow(1 - t, 3));
      frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    // Frames may be suspended (hidden window); the timer still lands the exact value.
    const timer = setTimeout(() => stop(true), GLIDE_MS);
    cancels.push(() => stop(false));
  });
  return cancels;
}

/** Endless CSS animations start at document time 0, so a redrawn spinner keeps its phase. */
export function syncAnimations(root) {
  if (typeof root.getAnimations !== 'function') return;
  for (const animation of root.getAnimations({ subtree: true })) {
    const timing = animation.effect && animation.effect.getComputedTiming();
    if (
      typeof CSSAnimation !== 'undefined' &&
      animation instanceof CSSAnimation &&
      timing &&
      timing.iterations === Infinity &&
      animation.playState === 'running' &&
      animation.startTime !== 0
    ) {
      animation.startTime = 0;
    }
  }
}
