// Every screen of the installer in both themes and both languages at the window's size
// (520 × 400): a screenshot written to a folder (printed), checked not to be blank, with no text
// running out of the window and every text readable against the pixels behind it (contrast.mjs);
// and an accessibility pass with axe-core (no serious or critical violations).
//
// Run alone: node --test tests/web/page/look.test.mjs
// Screenshots go to $MAROVANE_BUILD_DIR/page-screens, else to a fresh folder under the system's
// temporary folder.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readFile, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { REPO_DIR } from '../support/server.mjs';
import { FIRST_INSTALL, RELEASES, clickOnNewScreen, fire, openInstaller, startBrowser, startPageServer } from './installer_page.mjs';
import { measureContrast } from './contrast.mjs';
import { decodePng, variety } from './png.mjs';

const LOG = '/Users/marovane-user/Library/Logs/Marovane/installer.log';

const settle = (page, ms = 450) => page.waitForTimeout(ms);

/**
 * Three runs through the screens; `shot` is called on each screen worth a look.
 * @type {Array<{ context: object, walk: (page: any, shot: (name: string) => Promise<void>) => Promise<void> }>}
 */
const JOURNEYS = [
  {
    context: { ...FIRST_INSTALL, requestedVersion: '1.5.12' },
    walk: async (page, shot) => {
      await shot('options-checking');
      await fire(page, { type: 'preflight', ok: true, releases: RELEASES });
      await fire(page, { type: 'folder', dir: '/Applications', freeBytes: 412 * 1024 ** 3 });
      await shot('options');
      await page.click('#installer-install');
      const total = 912 * 1024 * 1024;
      await fire(page, { type: 'progress', phase: 'download', pct: 0, downloaded: 0, total, version: '1.5.12' });
      await settle(page, 500);
      await fire(page, { type: 'progress', phase: 'download', pct: 41.2, downloaded: total * 0.412, total });
      await settle(page, 650);
      await shot('installing');
      await fire(page, { type: 'failed', reason: 'cancelled', detail: '' });
      await shot('failed-cancelled');
      await clickOnNewScreen(page, '#installer-back');
      await clickOnNewScreen(page, '#installer-install');
      await fire(page, { type: 'installed', dir: '/Applications', version: '1.5.12' });
      await shot('done');
    },
  },
  {
    context: { ...FIRST_INSTALL, requestedVersion: '1.5.12', installed: { version: '1.4.2', dir: '/Applications' } },
    walk: async (page, shot) => {
      await fire(page, { type: 'preflight', ok: false, reason: 'network', status: null });
      await shot('options-server-failed');
      await page.click('#installer-check-again');
      await fire(page, { type: 'preflight', ok: true, releases: RELEASES });
      await fire(page, { type: 'folder', dir: '/Applications', freeBytes: 1_000_000_000 });
      await shot('options-update-short');
      await fire(page, { type: 'folder', dir: '/Applications', freeBytes: 412 * 1024 ** 3 });
      await page.click('#installer-install');
      await fire(page, {
        type: 'failed',
        reason: 'download',
        detail: 'the package is larger than announced',
        code: 12,
        log: LOG,
      });
      await shot('failed');
    },
  },
  {
    context: { ...FIRST_INSTALL, mode: 'update', update: { from: '1.4.2', to: '1.5.13' }, installed: { version: '1.4.2', dir: '/Applications' } },
    walk: async (page, shot) => {
      await fire(page, { type: 'progress', phase: 'install', pct: 64 });
      await settle(page, 650);
      await shot('updating');
    },
  },
];

/** @type {import('playwright-core').Browser} */
let browser;
/** @type {Awaited<ReturnType<typeof startPageServer>>} */
let server;
let shotDir = '';
let axeSource = '';

before(async () => {
  server = await startPageServer();
  browser = await startBrowser();
  axeSource = await readFile(path.join(REPO_DIR, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');
  if (process.env.MAROVANE_BUILD_DIR) {
    shotDir = path.join(process.env.MAROVANE_BUILD_DIR, 'page-screens');
    await mkdir(shotDir, { recursive: true });
  } else {
    shotDir = await mkdtemp(path.join(os.tmpdir(), 'marovane-page-screens-'));
  }
  console.log(`# screenshots of the installer page: ${shotDir}`);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

/** Everything that sticks out of the window or out of a box that clips it. */
function overflowsIn(page) {
  return page.evaluate(() => {
    const problems = [];
    const width = window.innerWidth;
    const height = window.innerHeight;
    const main = document.querySelector('.mv-main');
    if (main && main.scrollHeight > main.clientHeight + 1) {
      problems.push(`the window scrolls: content ${main.scrollHeight} px high`);
    }
    if (document.documentElement.scrollWidth > width + 1) problems.push('the page is wider than the window');
    for (const row of document.querySelectorAll('#installer-card .mv-card__content[data-layout="row"]')) {
      const centres = [...row.children].map((child) => {
        const box = child.getBoundingClientRect();
        return box.top + box.height / 2;
      });
      if (Math.max(...centres) - Math.min(...centres) > 4) {
        problems.push(`a row wraps: ${/** @type {HTMLElement} */ (row).innerText.replace(/\s+/g, ' ')}`);
      }
    }
    for (const el of document.querySelectorAll('#installer-card *')) {
      const box = el.getBoundingClientRect();
      if (box.width === 0 && box.height === 0) continue;
      const name = `${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''}.${[...el.classList].join('.')}`;
      if (box.left < -0.5 || box.right > width + 0.5) problems.push(`${name} runs out sideways`);
      if (box.bottom > height + 0.5 && main && main.scrollHeight <= main.clientHeight + 1) {
        problems.push(`${name} runs out at the bottom`);
      }
      const style = getComputedStyle(el);
      const clips = style.overflowX !== 'visible' && !['INPUT', 'SELECT', 'TEXTAREA'].includes(el.tagName);
      if (clips && el.scrollWidth > el.clientWidth + 1) problems.push(`${name} clips its text`);
    }
    return problems;
  });
}

for (const theme of ['dark', 'light']) {
  for (const locale of ['en', 'ru']) {
    // The accessibility pass looks at structure and contrast, which do not change with the
    // language: it runs on the English screens of both themes.
    const audit = locale === 'en';
    test(`every screen, ${theme}, ${locale}: screenshot, no overflow, contrast${audit ? ', no serious accessibility fault' : ''}`, async () => {
      const failures = [];
      for (const journey of JOURNEYS) {
        const page = await openInstaller(browser, server, {
          context: { ...journey.context, locale },
          colorScheme: /** @type {'dark'|'light'} */ (theme),
        });
        if (audit) await page.evaluate(axeSource);
        await journey.walk(page, async (name) => {
          await settle(page, 120);
          const png = await page.screenshot();
          await writeFile(path.join(shotDir, `${name}-${theme}-${locale}.png`), png);
          const image = decodePng(png);
          assert.deepEqual([image.width, image.height], [520, 400]);
          const look = variety(image);
          if (look.colours < 40 || look.deviation < 6) failures.push(`${name}: looks blank (${JSON.stringify(look)})`);
          for (const problem of await overflowsIn(page)) failures.push(`${name}: ${problem}`);
          if (audit) {
            const violations = await page.evaluate(async () => {
              const result = await /** @type {any} */ (window).axe.run(document, { resultTypes: ['violations'] });
              return result.violations
                .filter((v) => v.impact === 'serious' || v.impact === 'critical')
                .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
            });
            for (const v of violations) failures.push(`${name}: axe ${v}`);
          }
          for (const shortfall of await measureContrast(page)) failures.push(`${name}: contrast ${shortfall}`);
        });
        if (page.problems.length) failures.push(page.problems.join('; '));
        await page.context().close();
      }
      assert.deepEqual(failures, []);
    });
  }
}

test('a card taller than the window scrolls, its button row following the content', async () => {
  for (const theme of ['dark', 'light']) {
    const page = await openInstaller(browser, server, { colorScheme: /** @type {any} */ (theme), context: { ...FIRST_INSTALL, locale: 'ru' } });
    await fire(page, { type: 'preflight', ok: true, releases: RELEASES });
    await page.click('#installer-install');
    const detail = 'the copy into the staging folder stopped: '.repeat(30).trim();
    await fire(page, { type: 'failed', reason: 'install', code: 5, detail, log: LOG });
    await settle(page, 120);
    const before = await page.evaluate(() => {
      const main = /** @type {HTMLElement} */ (document.querySelector('.mv-main'));
      // Focus went to Retry, which scrolled it into view; look from the top.
      main.scrollTop = 0;
      const card = /** @type {HTMLElement} */ (document.querySelector('#installer-card'));
      const rows = card.querySelectorAll(':scope > .mv-card__content > .mv-card[data-layout="row"]');
      const buttons = /** @type {HTMLElement} */ (rows[rows.length - 1]);
      const above = /** @type {HTMLElement} */ (buttons.previousElementSibling);
      const gap = buttons.getBoundingClientRect().top - above.getBoundingClientRect().bottom;
      return { scrolls: main.scrollHeight > main.clientHeight + 1, gap, window: innerHeight, rowTop: buttons.getBoundingClientRect().top };
    });
    assert.equal(before.scrolls, true, `${theme}: the tall card makes the window scroll`);
    // The row follows the field above it at the card's own gap, below the window's edge.
    assert.ok(Math.abs(before.gap - 12) <= 1, `${theme}: gap ${before.gap}`);
    assert.ok(before.rowTop > before.window, `${theme}: the row sits below the fold (${before.rowTop})`);
    await page.evaluate(() => {
      const main = /** @type {HTMLElement} */ (document.querySelector('.mv-main'));
      main.scrollTop = main.scrollHeight;
    });
    const after = await page.evaluate(() => {
      const card = /** @type {HTMLElement} */ (document.querySelector('#installer-card')).getBoundingClientRect();
      const retry = /** @type {HTMLElement} */ (document.querySelector('#installer-retry')).getBoundingClientRect();
      return { inView: retry.top >= 0 && retry.bottom <= innerHeight, belowRetry: card.bottom - retry.bottom };
    });
    assert.equal(after.inView, true, `${theme}: Retry comes into view at the end of the scroll`);
    assert.ok(Math.abs(after.belowRetry - 20) <= 1, `${theme}: the card's padding under the row (${after.belowRetry})`);
    await page.screenshot({ path: path.join(shotDir, `tall-failed-scrolled-${theme}-ru.png`) });
    for (const shortfall of await measureContrast(page)) assert.fail(`${theme}: contrast ${shortfall}`);
    assert.deepEqual(page.problems, []);
    await page.context().close();
  }
});

test('the theme follows the system from the first frame; reduced motion stops the spinners', async () => {
  const cases = [
    { colorScheme: 'light', reducedMotion: 'no-preference', filter: 'none', spin: 'mv-spin' },
    { colorScheme: 'dark', reducedMotion: 'reduce', filter: 'brightness(0) invert(1)', spin: 'none' },
  ];
  for (const c of cases) {
    const page = await openInstaller(browser, server, {
      colorScheme: /** @type {any} */ (c.colorScheme),
      reducedMotion: /** @type {any} */ (c.reducedMotion),
    });
    const seen = await page.evaluate(() => {
      const icon = document.querySelector('#installer-card .mv-card__icon');
      const loader = document.querySelector('#installer-preflight img');
      return {
        root: document.documentElement.dataset.theme,
        app: document.querySelector('.mv-app')?.getAttribute('data-theme'),
        filter: icon ? getComputedStyle(icon).filter : '',
        spin: loader ? getComputedStyle(loader).animationName : '',
      };
    });
    assert.deepEqual(seen, { root: c.colorScheme, app: c.colorScheme, filter: c.filter, spin: c.spin });
    assert.deepEqual(page.problems, []);
    await page.context().close();
  }
});

test('the window glass is drawn once under the holder: the screen card that redraws carries no blur', async () => {
  const page = await openInstaller(browser, server, { context: FIRST_INSTALL });
  await fire(page, { type: 'preflight', ok: true, releases: RELEASES });
  await page.click('#installer-install');
  const total = 912 * 1024 * 1024;
  const glass = () =>
    page.evaluate(() => {
      const host = /** @type {HTMLElement} */ (document.querySelector('#installer-host'));
      const card = /** @type {HTMLElement} */ (document.querySelector('#installer-card'));
      const tint = getComputedStyle(host, '::before');
      const copy = getComputedStyle(/** @type {HTMLElement} */ (host.parentElement), '::before');
      return {
        hostBlur: getComputedStyle(host).backdropFilter,
        cardBlur: getComputedStyle(card).backdropFilter,
        cardFill: getComputedStyle(card).backgroundImage,
        tint: tint.backgroundImage !== 'none' && tint.willChange === 'transform',
        // The wallpaper's copy is blurred where it is painted (no layer of its own, whose filter
        // the compositor would apply for every frame) and covers the window and beyond.
        copy: {
          filter: copy.filter,
          willChange: copy.willChange,
          wallpaper: copy.backgroundImage.startsWith('url('),
          covers: copy.position === 'fixed' && parseFloat(copy.width) > innerWidth && parseFloat(copy.height) > innerHeight,
        },
      };
    });
  await fire(page, { type: 'progress', phase: 'download', pct: 10, downloaded: total * 0.1, total, version: '1.5.13' });
  const holder = await page.evaluateHandle(() => document.querySelector('#installer-host'));
  await settle(page, 300);
  await fire(page, { type: 'progress', phase: 'download', pct: 20, downloaded: total * 0.2, total });
  await settle(page, 300);
  const seen = await glass();
  assert.deepEqual(seen, {
    hostBlur: 'none',
    cardBlur: 'none',
    cardFill: 'none',
    tint: true,
    copy: { filter: 'blur(18px) saturate(1.2)', willChange: 'auto', wallpaper: true, covers: true },
  });
  // The redraws changed the card and kept the holder with its glass.
  assert.equal(await page.evaluate((host) => host === document.querySelector('#installer-host'), holder), true);
  // Glass nested in the card carries no backdrop blur either: a glass block shows its own copy of
  // the wallpaper, blurred where it is painted and fixed to the window; a solid button none.
  const nested = () =>
    page.evaluate(() =>
      [...document.querySelectorAll('#installer-card .mv-block:not(.mv-card)')].map((el) => {
        const copy = getComputedStyle(el, '::before');
        return {
          id: el.id,
          blur: getComputedStyle(el).backdropFilter,
          copy:
            copy.content === 'none'
              ? null
              : {
                  filter: copy.filter,
                  willChange: copy.willChange,
                  wallpaper: copy.backgroundImage.includes('url('),
                  fixed: copy.backgroundAttachment.split(', ').every((a) => a === 'fixed'),
                  covers: parseFloat(copy.width) > el.getBoundingClientRect().width,
                },
        };
      }),
    );
  const copy = { filter: 'blur(25px) saturate(1.2)', willChange: 'auto', wallpaper: true, fixed: true, covers: true };
  assert.deepEqual(await nested(), [{ id: 'installer-cancel', blur: 'none', copy }]);
  await fire(page, { type: 'failed', reason: 'download', detail: 'the package is larger than announced', code: 12, log: LOG });
  await settle(page, 120);
  assert.deepEqual(await nested(), [
    { id: 'installer-error', blur: 'none', copy },
    { id: 'installer-close', blur: 'none', copy },
    { id: 'installer-retry', blur: 'none', copy: null },
  ]);
  assert.deepEqual(page.problems, []);
  await page.context().close();
});
