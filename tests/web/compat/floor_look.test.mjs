// The page as the oldest web view draws it: the style sheet as that web view applies it
// (floorView: what it cannot parse gone, what it parses but cannot use left unset, the blocks it
// enters kept), drawn by Chromium next to the sheet itself, on the installer's screens in both
// themes. Without its fallbacks the floor's page loses its glass, its mixed colours and its focus
// ring; with them it must look like the page.
//
// Also: each fixed colour that stands in for a color-mix() role is that mix, in both themes; and a
// status without an icon (not on the installer's screens) keeps its dot.
//
// Run alone: node --test tests/web/compat/floor_look.test.mjs
// Screenshots of both go to $MAROVANE_BUILD_DIR/floor-screens, else to a fresh temporary folder.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { cp, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { WEB_DIR } from '../support/server.mjs';
import {
  FIRST_INSTALL, RELEASES, clickOnNewScreen, fire, openInstaller, startBrowser, startPageServer,
} from '../page/installer_page.mjs';
import { decodePng } from '../page/png.mjs';
import { floorView } from './sheet_floor.mjs';

const LOG = '/Users/marovane-user/Library/Logs/Marovane/installer.log';
/**
 * Lets `ms` of the page's time pass (its clock stands still otherwise: openInstaller's `clock`),
 * then waits for what runs in real time: every image the screen shows to load, and every
 * transition (cut short by the reduced motion) to end.
 */
async function settle(page, ms) {
  await page.clock.runFor(ms);
  await page.evaluate(() =>
    Promise.all([
      ...[...document.images].map((img) => img.decode().catch(() => {})),
      ...document.getAnimations().map((animation) => animation.finished.catch(() => {})),
    ]),
  );
}

// How far the floor's page may stray from the page, per screen: its glass is a backdrop blur of
// the card (and of the card again in a button or an alert) where the page paints blurred copies of
// the wallpaper (under the holder, and inside each glass block of the card), which differs by a
// level or so here and there. A lost focus ring alone strays 0.6% of the pixels by more than
// 16 levels; lost glass, 65% and more.
const MEAN_LEVELS = 0.5;
const BEYOND_16_SHARE = 0.0003;

/** Moves the keyboard focus to the element with this id, as a person would, with Tab. */
async function tabTo(page, id) {
  for (let i = 0; i < 12; i++) {
    await page.keyboard.press('Tab');
    if (await page.evaluate((want) => document.activeElement?.id === want, id)) return;
  }
  assert.fail(`Tab never reaches #${id}`);
}

/** Each screen worth a look, with `shot(name)`; the last ones with a keyboard focus ring. */
const JOURNEYS = [
  {
    context: FIRST_INSTALL,
    walk: async (page, shot) => {
      await fire(page, { type: 'preflight', ok: true, releases: RELEASES });
      await fire(page, { type: 'folder', dir: '/Applications', freeBytes: 412 * 1024 ** 3 });
      await shot('options');
      await clickOnNewScreen(page, '#installer-install', { clock: true });
      const total = 912 * 1024 * 1024;
      await fire(page, { type: 'progress', phase: 'download', pct: 41.2, downloaded: total * 0.412, total, version: '1.5.13' });
      await shot('installing');
      await fire(page, { type: 'failed', reason: 'download', detail: 'the package is larger than announced', code: 12, log: LOG });
      await shot('failed');
      for (const id of ['installer-log-input', 'installer-retry']) {
        await tabTo(page, id);
        await shot(`failed-keyboard-on-${id}`, { keepFocus: true });
      }
    },
  },
];

/** @type {import('playwright-core').Browser} */
let browser;
/** @type {Array<Awaited<ReturnType<typeof startPageServer>>>} */
let servers = [];
let floorDir = '';
let shotDir = '';

before(async () => {
  floorDir = await mkdtemp(path.join(os.tmpdir(), 'marovane-floor-web-'));
  await cp(WEB_DIR, floorDir, { recursive: true });
  const sheet = await readFile(path.join(WEB_DIR, 'marovane-ui.css'), 'utf8');
  await writeFile(path.join(floorDir, 'marovane-ui.css'), floorView(sheet));
  servers = [await startPageServer(), await startPageServer(floorDir)];
  browser = await startBrowser();
  shotDir = process.env.MAROVANE_BUILD_DIR
    ? path.join(process.env.MAROVANE_BUILD_DIR, 'floor-screens')
    : await mkdtemp(path.join(os.tmpdir(), 'marovane-floor-screens-'));
  await mkdir(shotDir, { recursive: true });
  console.log(`screenshots of the page and of the floor's page: ${shotDir}`);
});

after(async () => {
  await browser?.close();
  for (const server of servers) await server.close();
  if (floorDir) await rm(floorDir, { recursive: true, force: true });
});

/** Every screenshot of one server's page, by name. */
async function screens(server, theme) {
  /** @type {Map<string, Buffer>} */
  const shots = new Map();
  for (const journey of JOURNEYS) {
    const page = await openInstaller(browser, server, {
      context: journey.context,
      colorScheme: theme,
      reducedMotion: 'reduce',
      clock: true,
    });
    await journey.walk(page, async (name, { keepFocus = false } = {}) => {
      await settle(page, 250);
      await page.mouse.move(0, 0);
      if (!keepFocus) await page.evaluate(() => /** @type {HTMLElement | null} */ (document.activeElement)?.blur());
      await settle(page, 100);
      shots.set(name, await page.screenshot());
    });
    assert.deepEqual(page.problems, []);
    await page.context().close();
  }
  return shots;
}

function difference(a, b) {
  const x = decodePng(a);
  const y = decodePng(b);
  assert.equal(`${x.width}x${x.height}`, `${y.width}x${y.height}`);
  let beyond = 0;
  let sum = 0;
  const n = x.width * x.height;
  for (let i = 0; i < n; i++) {
    let pixel = 0;
    for (let c = 0; c < 3; c++) {
      const d = Math.abs(x.pixels[i * x.channels + c] - y.pixels[i * y.channels + c]);
      pixel = Math.max(pixel, d);
      sum += d;
    }
    if (pixel > 16) beyond++;
  }
  return { mean: sum / (3 * n), beyondShare: beyond / n };
}

for (const theme of /** @type {const} */ (['dark', 'light'])) {
  test(`the floor's page looks like the page, ${theme}`, async () => {
    const page = await screens(servers[0], theme);
    const floor = await screens(servers[1], theme);
    const far = [];
    for (const [name, png] of page) {
      await writeFile(path.join(shotDir, `${name}-${theme}-page.png`), png);
      await writeFile(path.join(shotDir, `${name}-${theme}-floor.png`), floor.get(name));
      const d = difference(png, floor.get(name));
      console.log(`${name}-${theme}: mean ${d.mean.toFixed(3)} levels, ${(100 * d.beyondShare).toFixed(3)}% of pixels off by more than 16`);
      if (d.mean > MEAN_LEVELS || d.beyondShare > BEYOND_16_SHARE) far.push(`${name}-${theme}`);
    }
    assert.deepEqual(far, [], `screens that stray too far; see ${shotDir}`);
  });
}

/** [r, g, b, alpha] of a computed color(srgb ...), the channels in levels of 255. */
function channels(text) {
  const srgb = /^color\(srgb ([\d.e-]+) ([\d.e-]+) ([\d.e-]+)(?: \/ ([\d.e-]+))?\)$/.exec(text);
  if (!srgb) throw new Error(`not an sRGB colour: ${text}`);
  return [255 * +srgb[1], 255 * +srgb[2], 255 * +srgb[3], srgb[4] === undefined ? 1 : +srgb[4]];
}

test('each fixed colour for an engine without color-mix() is its mix, in both themes', async () => {
  const page = await openInstaller(browser, servers[0], { reducedMotion: 'reduce' });
  const pairs = await page.evaluate(() => {
    const found = [];
    const sheet = [...document.styleSheets].find((s) => s.href?.endsWith('marovane-ui.css'));
    for (const rule of sheet.cssRules) {
      if (!(rule instanceof CSSSupportsRule) || !/^not \(color: color-mix\(/.test(rule.conditionText)) continue;
      for (const inner of rule.cssRules) {
        const style = /** @type {CSSStyleRule} */ (inner).style;
        const theme = /light/.test(/** @type {CSSStyleRule} */ (inner).selectorText) ? 'light' : 'dark';
        const app = document.createElement('div');
        app.className = 'mv-app';
        app.setAttribute('data-theme', theme);
        const probe = app.appendChild(document.createElement('i'));
        // The sheet's reduced motion gives every change a transition of its own, and a colour
        // read back during one is the one before.
        probe.style.transition = 'none';
        document.body.appendChild(app);
        // Both read back through a mix with nothing, which Chromium writes as color(srgb ...).
        const read = (colour) => {
          probe.style.color = `color-mix(in srgb, ${colour} 100%, transparent)`;
          return getComputedStyle(probe).color;
        };
        for (const name of style) {
          found.push({ theme, name, mix: read(`var(${name})`), fixed: read(style.getPropertyValue(name)) });
        }
        app.remove();
      }
    }
    return found;
  });
  await page.context().close();
  assert.ok(pairs.length >= 20, `only ${pairs.length} fixed colours found`);
  const off = pairs.filter(({ mix, fixed }) => {
    const [a, b] = [channels(mix), channels(fixed)];
    return [0, 1, 2].some((i) => Math.abs(a[i] - b[i]) > 1) || Math.abs(a[3] - b[3]) > 0.005;
  });
  assert.deepEqual(off.map(({ theme, name, mix, fixed }) => `${theme} ${name}: mix ${mix}, fixed ${fixed}`), []);
});

test('a status without an icon keeps its dot, in its place and tone, on the floor', async () => {
  const sheet = await readFile(path.join(WEB_DIR, 'marovane-ui.css'), 'utf8');
  const statuses = [
    '<div class="mv-status__message">Ready to install</div>',
    '<div class="mv-status__message">Installed</div><div class="mv-field__help">/Applications/Marovane.app</div>',
    '<div class="mv-field__help">Only a description</div>',
    '',
    '<div class="mv-status__message">A message long enough to wrap onto three lines</div>',
  ];
  const variants = ['info', 'success', 'danger', 'warning', 'info'];
  const body = statuses
    .map((inner, i) => `<div style="width:${i === 4 ? 140 : 360}px"><div class="mv-status mv-status--${variants[i]}" role="status">${inner}</div></div>`)
    .join('');
  const page = await browser.newPage({ viewport: { width: 400, height: 220 } });
  const shots = [];
  for (const css of [sheet, floorView(sheet)]) {
    await page.setContent(`<style>${css}</style><div class="mv-app" data-theme="dark" style="min-height:0;padding:20px">${body}</div>`);
    shots.push(await page.screenshot());
  }
  await page.close();
  await writeFile(path.join(shotDir, 'statuses-page.png'), shots[0]);
  await writeFile(path.join(shotDir, 'statuses-floor.png'), shots[1]);
  const d = difference(shots[0], shots[1]);
  assert.ok(d.beyondShare === 0, `${(100 * d.beyondShare).toFixed(3)}% of pixels off by more than 16; see ${shotDir}`);
});
