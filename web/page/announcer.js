// @ts-check
// One polite live region outside the mounted trees, so redraws and language switches never
// rebuild it: it speaks when the install moves to another phase and when a run ends, in the
// page's language; the percentage is left to the progress bar.
import { outcomeAnnouncement, phaseAnnouncement, resolve } from './texts.js';

/**
 * Creates the region at the end of the body; announce(state) after each draw.
 * @param {boolean} isMac
 */
export function createAnnouncer(isMac) {
  const region = document.createElement('div');
  region.id = 'installer-announcer';
  region.className = 'mv-visually-hidden';
  region.setAttribute('role', 'status');
  region.setAttribute('aria-live', 'polite');
  region.setAttribute('aria-atomic', 'true');
  document.body.appendChild(region);
  /** The screen and phase last announced, as "screen/phase". */
  let announced = '';

  /**
   * Speaks when the screen, or the install's phase, is not the one last spoken of.
   * @param {import('./state.js').State} state
   */
  function announce(state) {
    const update = state.mode === 'update';
    /** @type {import('./texts.js').Text | null} */
    let text = null;
    let key = state.screen;
    if (state.screen === 'install') {
      key += '/' + state.phase;
      text = phaseAnnouncement(state.phase, isMac, state.mode === 'install' && state.options.dock);
    } else if (state.screen === 'done' || state.screen === 'failed') {
      text = outcomeAnnouncement(state.screen === 'done', update);
    }
    if (key === announced) return;
    announced = key;
    if (!text) return;
    // Each announcement is a fresh element: WebKitGTK reports a changed text to no screen
    // reader, only an inserted element, whose text the event carries.
    const line = document.createElement('p');
    line.textContent = resolve(text, state.locale);
    region.replaceChildren(line);
  }

  return { announce };
}
