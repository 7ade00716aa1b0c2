// @ts-check
// The window shell and the card in it. The shell (the app with its wallpaper) is mounted once per
// language; only the card inside it is redrawn: updated in place within one screen, so focus and
// the progress bar stay continuous, mounted fresh for a new screen. The install screen is redrawn
// at most once per DRAW_INTERVAL_MS; every other draw happens at once.

const DRAW_INTERVAL_MS = 200;

/**
 * @typedef {import('./state.js').State} State
 * @typedef {{mount: (root: Element, config: object) => any,
 *            setLocale: (locale: string) => void}} Runtime
 */

/**
 * @param {{ui: Runtime, host: HTMLElement, state: State, config: () => object,
 *          drawn: () => void}} parts
 *   config gives the card's config for the state now; drawn is called after each draw
 */
export function createDrawing({ ui, host, state, config, drawn }) {
  /** @type {any} */
  let shell = null;
  /** @type {any} */
  let cardInstance = null;
  let cardScreen = '';
  let lastDrawAt = -Infinity;
  /** @type {ReturnType<typeof setTimeout> | null} */
  let pendingDraw = null;
  /** When the card now on screen first appeared (a language switch does not count). */
  let screenShownAt = -Infinity;

  function dropCard() {
    if (!cardInstance) return;
    cardInstance.destroy();
    cardInstance = null;
    cardScreen = '';
  }

  /** Mounts the shell anew (in the state's language and theme), without a card. */
  function mountShell() {
    dropCard();
    shell = ui.mount(host, {
      component: 'mv-app',
      props: {
        layout: 'window',
        theme: state.theme,
        locale: state.locale,
        background: 'gallery-ink-wave',
      },
      children: [{ component: 'mv-card', props: { id: 'installer-host', framed: false } }],
    });
  }

  /**
   * Where focus goes when a screen appears: the action the user will press next on the done and
   * failed screens, else the screen's title (focusable, outside the tab order).
   */
  function focusTarget() {
    const id =
      state.screen === 'done'
        ? 'installer-launch'
        : state.screen === 'failed'
          ? ['installer-retry', 'installer-back'].find((name) => document.getElementById(name))
          : '';
    return (id && document.getElementById(id)) || document.getElementById('installer-card-title');
  }

  /** @param {boolean} [force] */
  function draw(force) {
    const now = Date.now();
    const sameScreen = cardInstance !== null && cardScreen === state.screen;
    if (!force && sameScreen && state.screen === 'install' && now - lastDrawAt < DRAW_INTERVAL_MS) {
      // One redraw at most, DRAW_INTERVAL_MS after the last one, never earlier.
      if (pendingDraw === null) {
        pendingDraw = setTimeout(
          () => {
            pendingDraw = null;
            draw(true);
          },
          lastDrawAt + DRAW_INTERVAL_MS - now,
        );
      }
      return;
    }
    // This draw shows everything a pending one would have shown.
    if (pendingDraw !== null) {
      clearTimeout(pendingDraw);
      pendingDraw = null;
    }
    lastDrawAt = now;
    const slot = shell.root.querySelector('#installer-host');
    const next = config();
    const newScreen = cardInstance !== null && cardScreen !== state.screen;
    const hadFocus = slot.contains(document.activeElement);
    if (newScreen) {
      cardInstance.destroy();
      cardInstance = null;
    }
    if (cardInstance) cardInstance.update(next);
    else cardInstance = ui.mount(slot, next);
    cardScreen = state.screen;
    if (newScreen) {
      screenShownAt = now;
      const target = focusTarget();
      if (target) target.focus();
    } else if (hadFocus && !slot.contains(document.activeElement)) {
      // The focused control went away or was disabled (Cancel after the download).
      const title = document.getElementById('installer-card-title');
      if (title) title.focus();
    }
    drawn();
  }

  /** The language changed: the runtime, the document and the shell follow, then the card. */
  function switchLocale() {
    dropCard();
    ui.setLocale(state.locale);
    document.documentElement.lang = state.locale;
    mountShell();
    draw(true);
  }

  return {
    mountShell,
    draw,
    switchLocale,
    /** When the screen now shown appeared, in ms. */
    screenShownAt: () => screenShownAt,
  };
}
