// Shared set-up of the runtime tests: one static server and one Chromium for a test file, and a
// fixture page that loads the runtime (plus the style sheet when it exists) under the installer's
// security headers. Tests drive the page with page.evaluate; `MarovaneUI` is the global.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { after, before } from 'node:test';
import { shippedIconFiles, startServer, WEB_DIR } from '../support/server.mjs';
import { launchBrowser, openPage } from '../support/browser.mjs';

// Icons the fixture page may draw (a page sets its own catalog before mounting).
export const CATALOG = [
  'shield-check', 'x', 'arrow-left', 'loader-circle', 'package', 'folder-open', 'download',
  'refresh-cw', 'triangle-alert', 'circle-check', 'rocket', 'copy',
];

function fixtureHtml(withSheet = true) {
  const sheet = withSheet && existsSync(path.join(WEB_DIR, 'marovane-ui.css'))
    ? '<link rel="stylesheet" href="marovane-ui.css">'
    : '';
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>runtime test</title>${sheet}
<link rel="stylesheet" href="runtime-test.css"></head>
<body><div id="host"></div><div id="other"></div>
<script src="runtime-test.js"></script><script type="module" src="ui/main.js"></script></body></html>`;
}

// A spinner that turns forever, so the tests do not depend on the real sheet's rules.
const FIXTURE_CSS = `
@keyframes mv-test-turn { to { transform: rotate(360deg); } }
.mv-progress__mark[data-icon="loading"] { display: inline-block; width: 16px; height: 16px;
  animation: mv-test-turn 800ms linear infinite; }
`;

const FIXTURE_JS = `window.MAROVANE_LUCIDE_ICONS = ${JSON.stringify(CATALOG)};`;

/**
 * Registers before/after hooks for one test file and returns an accessor:
 *   const fixture = useFixture();
 *   const page = await fixture.open({ reducedMotion: 'reduce' });
 */
export function useFixture() {
  const state = { server: null, browser: null };
  before(async () => {
    state.server = await startServer({
      root: WEB_DIR,
      files: {
        ...shippedIconFiles(),
        'runtime-test.html': fixtureHtml(),
        'runtime-bare.html': fixtureHtml(false),
        'runtime-test.css': FIXTURE_CSS,
        'runtime-test.js': FIXTURE_JS,
      },
    });
    state.browser = await launchBrowser();
  });
  after(async () => {
    await state.browser?.close();
    await state.server?.close();
  });
  return {
    get server() {
      return state.server;
    },
    /**
     * A fresh page with the runtime loaded; `bare: true` leaves the design system's sheet out
     * (frame timing then does not depend on how fast software rendering draws glass).
     */
    async open({ bare = false, ...contextOptions } = {}) {
      const name = bare ? 'runtime-bare.html' : 'runtime-test.html';
      const page = await openPage(state.browser, state.server.urlOf(name), contextOptions);
      await page.waitForFunction(() => typeof window.MarovaneUI === 'object');
      return page;
    },
  };
}
