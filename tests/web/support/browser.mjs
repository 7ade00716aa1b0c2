// Browser launcher for the browser tests: Debian's Chromium driven by playwright-core. Never a
// downloaded browser.
//
//   import { launchBrowser, openPage } from '../support/browser.mjs';
//   const browser = await launchBrowser();                 // headless /usr/bin/chromium
//   const page = await openPage(browser, server.urlOf('fixture.html'), { colorScheme: 'light' });
//   page.problems   -> uncaught page errors, console errors and failed requests, as texts
//   await browser.close();
//
// openPage accepts the options of browser.newContext (colorScheme, reducedMotion, locale,
// viewport, permissions...) and waits for the load event. MAROVANE_CHROMIUM overrides the binary.
import { chromium } from 'playwright-core';

export const CHROMIUM_PATH = process.env.MAROVANE_CHROMIUM || '/usr/bin/chromium';

export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** @param {import('playwright-core').LaunchOptions} [options] */
export function launchBrowser(options = {}) {
  return chromium.launch({
    executablePath: CHROMIUM_PATH,
    headless: true,
    ...options,
    args: [...CHROMIUM_ARGS, ...(options.args ?? [])],
  });
}

/**
 * A fresh context and page at `url`, with every problem the page reports collected.
 * @param {import('playwright-core').Browser} browser
 * @param {string} url
 * @param {import('playwright-core').BrowserContextOptions} [contextOptions]
 */
export async function openPage(browser, url, contextOptions = {}) {
  const context = await browser.newContext(contextOptions);
  const page = await context.newPage();
  /** @type {string[]} */
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (msg) => {
    // The browser's own favicon probe is not the page's doing.
    if (msg.type() !== 'error' || /\/favicon\.ico$/.test(msg.location().url)) return;
    problems.push(`console error: ${msg.text()}`);
  });
  page.on('requestfailed', (req) => {
    if (!/\/favicon\.ico$/.test(req.url())) problems.push(`request failed: ${req.url()}`);
  });
  Object.defineProperty(page, 'problems', { value: problems });
  await page.goto(url, { waitUntil: 'load' });
  return /** @type {import('playwright-core').Page & { problems: string[] }} */ (page);
}
