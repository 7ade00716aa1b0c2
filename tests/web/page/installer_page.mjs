// Test harness for the installer page: the real page from web/ (icons served from the icon package
// at the paths the installer serves them), in Debian's Chromium, with a fake native side.
//
// The fake native side is an init script that runs before the page: it sets the launch context
// (window.MAROVANE_INSTALLER) and a window.ipc.postMessage that records every message text.
// Events reach the page the way the native side hands them over: window.marovaneInstallerEvent.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { launchBrowser, openPage } from '../support/browser.mjs';
import { shippedIconFiles, startServer } from '../support/server.mjs';

/** A launch context like the one the native side builds for a first installation. */
export const FIRST_INSTALL = Object.freeze({
  dir: '/Applications',
  installed: null,
  mode: 'install',
  platform: 'macos',
  requestedVersion: null,
  requiredBytes: 1610612736,
});

export const RELEASES = Object.freeze([
  { version: '1.5.13', published_at: '2025-03-04T10:00:00Z', newest: true },
  { version: '1.5.12', published_at: '2025-02-14T09:30:00Z', newest: false },
  { version: '1.5', published_at: null, newest: false },
  { version: '1.5.12-beta', published_at: '2025-02-01T00:00:00Z', newest: false },
]);

/** Serves the page from web/, or from `root` when given (another copy of the page's files). */
export async function startPageServer(root = undefined) {
  return startServer({ root, files: shippedIconFiles() });
}

export async function startBrowser() {
  return launchBrowser();
}

/**
 * Opens the installer page.
 * @param {import('playwright-core').Browser} browser
 * @param {{ url: string }} server
 * @param {{ context?: object | null, colorScheme?: 'dark' | 'light', locale?: string,
 *           clock?: boolean, reducedMotion?: 'reduce' | 'no-preference' }} [options]
 */
export async function openInstaller(browser, server, options = {}) {
  const page = await openPage(browser, 'about:blank', {
    viewport: { width: 520, height: 400 },
    colorScheme: options.colorScheme ?? 'dark',
    locale: options.locale ?? 'en-GB',
    timezoneId: 'UTC',
    reducedMotion: options.reducedMotion ?? 'no-preference',
  });
  const context = options.context === undefined ? FIRST_INSTALL : options.context;
  await page.addInitScript((ctx) => {
    /** @type {any} */ (window).__sent = [];
    // A page opened outside the installer has neither the launch context nor the channel.
    if (ctx === null) return;
    /** @type {any} */ (window).ipc = {
      postMessage: (text) => /** @type {any} */ (window).__sent.push(text),
    };
    /** @type {any} */ (window).MAROVANE_INSTALLER = ctx;
  }, context);
  if (options.clock) await page.clock.install({ time: new Date('2025-03-10T12:00:00Z') });
  await page.goto(server.url, { waitUntil: 'load' });
  // With `clock` the page's time stands still except when the test moves it (page.clock.runFor).
  if (options.clock) await page.clock.pauseAt(new Date('2025-03-10T12:00:10Z'));
  return page;
}

/**
 * A test file's page server and browser, started before its tests and stopped after them.
 * `open` opens the installer page (the options of openInstaller).
 */
export function pageSuite() {
  /** @type {import('playwright-core').Browser} */
  let browser;
  /** @type {Awaited<ReturnType<typeof startPageServer>>} */
  let server;
  before(async () => {
    server = await startPageServer();
    browser = await startBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });
  return {
    /** @param {Parameters<typeof openInstaller>[2]} [options] */
    open: (options) => openInstaller(browser, server, options),
  };
}

/** Checks that the page reported no problem, and closes it. */
export async function done(page) {
  assert.deepEqual(page.problems, [], 'the page reported problems');
  await page.context().close();
}

/** The version chooser's select element. */
export const select = (page) => page.locator('select#installer-version, #installer-version select');

/** Every message the page sent, as parsed objects. */
export async function sent(page) {
  return (await sentTexts(page)).map((text) => JSON.parse(text));
}

/** Every message the page sent, as the exact texts. */
export function sentTexts(page) {
  return page.evaluate(() => /** @type {any} */ (window).__sent.slice());
}

/** Hands one event to the page, as the native side does. */
export function fire(page, event) {
  return page.evaluate((e) => /** @type {any} */ (window).marovaneInstallerEvent(e), event);
}

/** The visible text of the screen card, white space collapsed. */
export async function cardText(page) {
  const text = await page.locator('#installer-card').innerText();
  return text.replace(/\s+/g, ' ').trim();
}

/** How long a pointer press on a screen that has just appeared is ignored, in ms. */
export const FRESH_SCREEN_MS = 400;

/**
 * Clicks (or with `double`, double-clicks) a button of a screen that has just appeared, once the
 * page takes pointer presses on it (a user's hand is that slow too). Pages on a paused clock move
 * it instead of waiting.
 * @param {import('playwright-core').Page} page
 * @param {string} selector
 * @param {{ clock?: boolean, double?: boolean }} [options]
 */
export async function clickOnNewScreen(page, selector, options = {}) {
  if (options.clock) await page.clock.runFor(FRESH_SCREEN_MS);
  else await page.waitForTimeout(FRESH_SCREEN_MS + 20);
  if (options.double) await page.dblclick(selector);
  else await page.click(selector);
}

/** The fixtures of a page's start: the options screen after a successful preflight. */
export async function afterPreflight(page, releases = RELEASES.slice(0, 1)) {
  await fire(page, { type: 'preflight', ok: true, releases });
}
