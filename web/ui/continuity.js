// @ts-check
// What a redraw carries over beyond the patched elements themselves: a bar that grew glides from
// its old value, and an endless CSS animation, also one on an element the redraw made, turns in
// phase with the document clock.

const GLIDE_MS = 400;

function barKey(bar, index) {
  return bar.id ? `id:${bar.id}` : `at:${index}`;
}

/** The values of the bars in `root` before it is patched. */
export function rememberBars(root) {
  const bars = new Map();
  root.querySelectorAll('progress').forEach((bar, i) => {
    if (bar.hasAttribute('value')) bars.set(barKey(bar, i), bar.value);
  });
  return bars;
}

function prefersReducedMotion() {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

/** Bars that grew glide from their old value; returns a cancel function per glide. */
export function glideBars(bars, root) {
  const cancels = [];
  if (!bars.size || prefersReducedMotion()) return cancels;
  root.querySelectorAll('progress').forEach((bar, i) => {
    const from = bars.get(barKey(bar, i));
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

/** Endless CSS animations start at document time 0, so every spinner turns in one phase. */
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
