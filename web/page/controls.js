// @ts-check
// What the user does: the design-system events on the page's host element, one listener per
// type, each turned into a change of the state, a draw and the messages it sends.
import { send } from './protocol.js';
import {
  backToOptions,
  checkAgain,
  chooseFolder,
  chooseVersion,
  request,
  setLocale,
  setOption,
  startInstall,
} from './state.js';

// A pointer press this soon after a new screen appears is the second half of a double click
// meant for the previous screen's button, which sat where a button of this screen now sits.
const FRESH_SCREEN_MS = 400;

/**
 * @typedef {import('./state.js').State} State
 * @typedef {ReturnType<typeof import('./drawing.js').createDrawing>} Drawing
 */

/**
 * The detail of a design-system event, or an empty one.
 * @param {Event} event
 * @returns {{id: unknown, payload: Record<string, any>}}
 */
function detailOf(event) {
  const detail = /** @type {CustomEvent} */ (event).detail;
  if (!detail || typeof detail !== 'object') return { id: null, payload: {} };
  return { id: detail.id, payload: detail.payload || {} };
}

/**
 * @param {{host: HTMLElement, state: State, drawing: Drawing, isMac: boolean}} parts
 */
export function listenToControls({ host, state, drawing, isMac }) {
  /**
   * Draws the changed state at once, then sends what the change asks for.
   * @param {import('./protocol.js').PageMessage[]} messages
   */
  function redrawAndSend(messages) {
    drawing.draw(true);
    for (const message of messages) send(message);
  }

  // A pointer press on a button of a screen that has just appeared never reaches the button.
  // Keyboard presses (a click without a pointer count) always act.
  host.addEventListener(
    'click',
    (event) => {
      if (event.detail === 0 || Date.now() - drawing.screenShownAt() >= FRESH_SCREEN_MS) return;
      const target = /** @type {Element | null} */ (event.target);
      if (!target || typeof target.closest !== 'function' || !target.closest('button')) return;
      event.preventDefault();
      event.stopPropagation();
    },
    true,
  );

  host.addEventListener('mv:btn:activate', (event) => {
    const action = detailOf(event).payload.action;
    switch (action) {
      case 'choose-folder':
        for (const message of chooseFolder(state)) send(message);
        break;
      case 'install':
      case 'retry':
        redrawAndSend(startInstall(state, isMac));
        break;
      case 'check-again':
        redrawAndSend(checkAgain(state));
        break;
      case 'back': {
        const messages = backToOptions(state);
        if (messages) redrawAndSend(messages);
        break;
      }
      case 'cancel':
      case 'launch':
      case 'close':
        for (const message of request(action)) send(message);
        break;
      default:
        break;
    }
  });

  // No redraw: the switch already shows what it was turned to.
  host.addEventListener('mv:switch:change', (event) => {
    const { id, payload } = detailOf(event);
    setOption(state, id, Boolean(payload.checked));
  });

  host.addEventListener('mv:select:change', (event) => {
    const { id, payload } = detailOf(event);
    if (id === 'installer-version' && chooseVersion(state, payload.value)) drawing.draw(true);
  });

  host.addEventListener('mv:segment:change', (event) => {
    const { id, payload } = detailOf(event);
    if (id !== 'installer-locale') return;
    const wanted = payload.id !== undefined && payload.id !== null ? payload.id : payload.value;
    if (!setLocale(state, wanted)) return;
    drawing.switchLocale();
    const chosen = document.querySelector('#installer-locale [aria-pressed="true"]');
    if (chosen instanceof HTMLElement) chosen.focus();
  });
}
