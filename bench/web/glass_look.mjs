// The look of the installer's glass screens, compared pixel by pixel between an earlier revision
// of the page and the working tree, in one Chromium: options, options while checking, install in
// progress, update in progress, done and failed, in the dark and the light theme.
//
//   node bench/web/glass_look.mjs [--baseline <git revision>] [--out <folder>]
//
// The baseline defaults to HEAD. Motion is reduced so that spinners and the bar's glide stand
// still; both pages walk the same screens with the same events. Per screen it prints how many
// pixels differ at all, how many by more than 2 levels in a channel, the largest difference and
// the mean difference per channel. Screenshots of both sides go to --out (else a temporary
// folder). Figures only: nothing is asserted.
import { mkdir, mkdtemp, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import {
  FIRST_INSTALL, RELEASES, clickOnNewScreen, fire, openInstaller, startBrowser, startPageServer,
} from '../../tests/web/page/installer_page.mjs';
import { decodePng } from '../../tests/web/page/png.mjs';
import { option, webOfRevision } from './revision.mjs';

const LOG = '/Users/marovane-user/Library/Logs/Marovane/installer.log';
const settle = (page, ms) => page.waitForTimeout(ms);

/** Walks through the glass screens, calling `shot(name)` on each. */
const JOURNEYS = [
  {
    context: FIRST_INSTALL,
    walk: async (page, shot) => {
      await shot('options-checking');
      await fire(page, { type: 'preflight', ok: true, releases: RELEASES });
      await fire(page, { type: 'folder', dir: '/Applications', freeBytes: 412 * 1024 ** 3 });
      await shot('options');
      await page.click('#installer-install');
      const total = 912 * 1024 * 1024;
      await fire(page, { type: 'progress', phase: 'download', pct: 41.2, downloaded: total * 0.412, total, version: '1.5.13' });
      await shot('installing');
      await fire(page, { type: 'installed', dir: '/Applications', version: '1.5.13' });
      await shot('done');
    },
  },
  {
    context: { ...FIRST_INSTALL, installed: { version: '1.4.2', dir: '/Applications' } },
    walk: async (page, shot) => {
      await fire(page, { type: 'preflight', ok: true, releases: RELEASES });
      await fire(page, { type: 'folder', dir: '/Applications', freeBytes: 412 * 1024 ** 3 });
      await page.click('#installer-install');
      await fire(page, { type: 'failed', reason: 'download', detail: 'the package is larger than announced', code: 12, log: LOG });
      await shot('failed');
      await clickOnNewScreen(page, '#installer-retry');
      await fire(page, { type: 'failed', reason: 'cancelled', detail: '' });
      await shot('failed-cancelled');
    },
  },
  {
    context: { ...FIRST_INSTALL, mode: 'update', update: { from: '1.4.2', to: '1.5.13' }, installed: { version: '1.4.2', dir: '/Applications' } },
    walk: async (page, shot) => {
      await fire(page, { type: 'progress', phase: 'install', pct: 64 });
      await shot('updating');
    },
  },
];

/** Every screenshot of one page source, by name. */
async function screens(browser, server, theme) {
  /** @type {Map<string, Buffer>} */
  const shots = new Map();
  for (const journey of JOURNEYS) {
    const page = await openInstaller(browser, server, { context: journey.context, colorScheme: theme, reducedMotion: 'reduce' });
    await journey.walk(page, async (name) => {
      await settle(page, 250);
      // The caret and the pointer's hover are no part of the glass.
      await page.mouse.move(0, 0);
      await page.evaluate(() => /** @type {HTMLElement | null} */ (document.activeElement)?.blur());
      await settle(page, 100);
      shots.set(`${name}-${theme}`, await page.screenshot());
    });
    if (page.problems.length) console.log(`page problems: ${page.problems.join('; ')}`);
    await page.context().close();
  }
  return shots;
}

function compare(a, b) {
  const x = decodePng(a);
  const y = decodePng(b);
  if (x.width !== y.width || x.height !== y.height) return null;
  let differing = 0;
  let beyond = 0;
  let largest = 0;
  let sum = 0;
  const n = x.width * x.height;
  for (let i = 0; i < n; i++) {
    let pixel = 0;
    for (let c = 0; c < 3; c++) {
      const d = Math.abs(x.pixels[i * x.channels + c] - y.pixels[i * y.channels + c]);
      pixel = Math.max(pixel, d);
      sum += d;
    }
    if (pixel > 0) differing++;
    if (pixel > 2) beyond++;
    largest = Math.max(largest, pixel);
  }
  return { differing, beyond, largest, mean: sum / (3 * n), pixels: n };
}

const baseline = await webOfRevision(option('baseline', 'HEAD'));
const out = option('out') || (await mkdtemp(path.join(os.tmpdir(), 'marovane-glass-look-')));
await mkdir(out, { recursive: true });
const before = await startPageServer(baseline.dir);
const after = await startPageServer();
const browser = await startBrowser();
try {
  console.log(`glass screens, ${baseline.commit} against the working tree (Chromium ${browser.version()}); screenshots in ${out}`);
  console.log('screen                      differing px   > 2 levels   largest   mean/channel');
  for (const theme of /** @type {const} */ (['dark', 'light'])) {
    const old = await screens(browser, before, theme);
    const now = await screens(browser, after, theme);
    for (const [name, png] of old) {
      await writeFile(path.join(out, `${name}-before.png`), png);
      await writeFile(path.join(out, `${name}-after.png`), now.get(name));
      const d = compare(png, now.get(name));
      if (!d) {
        console.log(`${name.padEnd(28)}sizes differ`);
        continue;
      }
      console.log(
        `${name.padEnd(28)}${String(d.differing).padStart(6)} of ${d.pixels}` +
          `${String(d.beyond).padStart(9)}${String(d.largest).padStart(10)}${d.mean.toFixed(4).padStart(15)}`,
      );
    }
  }
} finally {
  await browser.close();
  await before.close();
  await after.close();
  await baseline.remove();
}
