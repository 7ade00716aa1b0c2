// @ts-check
// The installer page: one card in a fixed window, drawn with the design-system runtime
// (window.MarovaneUI, set by the runtime's script, which runs first). The page touches nothing
// itself: it sends JSON messages to the native side and redraws from the events the native side
// hands back.
import { createAnnouncer } from './announcer.js';
import { listenToControls } from './controls.js';
import { createDrawing } from './drawing.js';
import { readLaunch } from './launch.js';
import { listen, send } from './protocol.js';
import { screenConfig } from './screens.js';
import { applyEvent, createState, openingMessages } from './state.js';

/** The icons the page draws, for the runtime's icon catalog. */
const ICONS = [
  'shield-check',
  'x',
  'arrow-left',
  'loader-circle',
  'package',
  'folder-open',
  'download',
  'refresh-cw',
  'triangle-alert',
  'circle-check',
  'rocket',
  'copy',
];

/** @type {Window & Record<string, any>} */
const win = window;
const ui = /** @type {import('./drawing.js').Runtime} */ (win.MarovaneUI);
const launch = readLaunch(win);
const state = createState(launch);
const host = /** @type {HTMLElement} */ (document.getElementById('installer'));

win.MAROVANE_LUCIDE_ICONS = ICONS.slice();
document.documentElement.setAttribute('data-theme', state.theme);
ui.setLocale(state.locale);
document.documentElement.lang = state.locale;

const announcer = createAnnouncer(launch.isMac);
const drawing = createDrawing({
  ui,
  host,
  state,
  config: () => screenConfig(state, launch),
  drawn: () => announcer.announce(state),
});
listenToControls({ host, state, drawing, isMac: launch.isMac });
listen((event) => {
  const messages = applyEvent(state, event, Date.now());
  for (const message of messages) send(message);
  drawing.draw(false);
});

drawing.mountShell();
drawing.draw(true);
for (const message of openingMessages(state, launch.isMac)) send(message);
