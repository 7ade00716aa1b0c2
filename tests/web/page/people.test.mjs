// The installer page in real hands: double clicks that must not act twice, focus after each
// screen change, what the live region says, the accessibility tree of the install screen.
//
// Run alone: node --test tests/web/page/people.test.mjs
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  FIRST_INSTALL,
  afterPreflight,
  clickOnNewScreen,
  done,
  fire,
  pageSuite,
  sent,
} from './installer_page.mjs';

const { open } = pageSuite();

/** The id of the focused element, or its tag when it has none. */
const focused = (page) =>
  page.evaluate(() => {
    const active = document.activeElement;
    return active ? active.id || active.tagName.toLowerCase() : '';
  });

describe('double clicks', () => {
  test('a double click on Install, Retry or Back acts once, never cancels or starts again', async () => {
    const page = await open({ clock: true });
    await afterPreflight(page);
    const types = async (from) => (await sent(page)).slice(from).map((m) => m.type);

    // Install sits where Cancel appears next.
    let from = (await sent(page)).length;
    await page.dblclick('#installer-install');
    assert.deepEqual(await types(from), ['install']);
    assert.equal(await page.locator('#installer-cancel').isEnabled(), true);

    // Retry also sits where Cancel appears.
    await fire(page, { type: 'failed', reason: 'download', detail: '' });
    from = (await sent(page)).length;
    await clickOnNewScreen(page, '#installer-retry', { clock: true, double: true });
    assert.deepEqual(await types(from), ['install']);
    assert.equal(await page.locator('#installer-cancel').count(), 1);

    // Back sits where Install appears.
    await fire(page, { type: 'failed', reason: 'cancelled', detail: '' });
    from = (await sent(page)).length;
    await clickOnNewScreen(page, '#installer-back', { clock: true, double: true });
    assert.deepEqual(await types(from), []);
    assert.equal(await page.locator('#installer-install').count(), 1, 'still on the options screen');

    // The keyboard is always a decision: Enter on a screen that has just appeared acts.
    await page.locator('#installer-install').press('Enter');
    assert.deepEqual(await types(from), ['install']);
    await page.locator('#installer-cancel').press('Enter');
    assert.deepEqual(await types(from), ['install', 'cancel']);
    await done(page);
  });
});

describe('focus', () => {
  test('each new screen takes focus: its title, or Launch and Retry; the language switch keeps it', async () => {
    const page = await open({ clock: true });
    await afterPreflight(page);
    await page.locator('#installer-locale').getByRole('button', { name: 'RU' }).press('Enter');
    assert.equal(await page.getAttribute('html', 'lang'), 'ru');
    assert.equal(
      await page.evaluate(() => document.activeElement?.closest('#installer-locale') !== null),
      true,
      'focus stays on the language switch',
    );
    await page.locator('#installer-locale').getByRole('button', { name: 'EN' }).press('Enter');

    await page.locator('#installer-install').press('Enter');
    assert.equal(await focused(page), 'installer-card-title');
    assert.equal(await page.locator('#installer-card-title').getAttribute('tabindex'), '-1');
    // Redraws of the same screen keep focus where it is.
    await page.locator('#installer-cancel').focus();
    await fire(page, { type: 'progress', phase: 'download', pct: 10, downloaded: 1e7, total: 1e8 });
    await page.clock.runFor(250);
    assert.equal(await focused(page), 'installer-cancel');
    // Cancel disabled under the focus hands it to the title, not to the page.
    await fire(page, { type: 'progress', phase: 'verify', pct: 100 });
    await page.clock.runFor(250);
    assert.equal(await focused(page), 'installer-card-title');

    await fire(page, { type: 'failed', reason: 'verify', detail: '' });
    assert.equal(await focused(page), 'installer-retry');
    await page.locator('#installer-retry').press('Enter');
    await fire(page, { type: 'failed', reason: 'cancelled', detail: '' });
    assert.equal(await focused(page), 'installer-back');
    await page.locator('#installer-back').press('Enter');
    assert.equal(await focused(page), 'installer-card-title');
    await page.locator('#installer-install').press('Enter');
    await fire(page, { type: 'installed', dir: '/Applications', version: '1.5.13' });
    assert.equal(await focused(page), 'installer-launch');
    await done(page);
  });
});

describe('announcements', () => {
  const INSTALL = [
    { type: 'progress', phase: 'download', pct: 0, downloaded: 0, total: 1e8, version: '1.5.13' },
    { type: 'progress', phase: 'download', pct: 50, downloaded: 5e7, total: 1e8 },
    { type: 'progress', phase: 'download', pct: 100, downloaded: 1e8, total: 1e8 },
    { type: 'progress', phase: 'verify', pct: 100 },
    { type: 'progress', phase: 'install', pct: 20 },
    { type: 'progress', phase: 'install', pct: 80 },
    { type: 'progress', phase: 'shortcuts', pct: 100 },
    { type: 'installed', dir: '/Applications', version: '1.5.13' },
  ];
  const cases = [
    {
      locale: 'en',
      said: ['Downloading…', 'Checking…', 'Installing…', 'Adding to the Dock…', 'Marovane installed.'],
      failed: ['Downloading…', 'Setup not completed.'],
    },
    {
      locale: 'ru',
      said: ['Загрузка…', 'Проверка…', 'Установка…', 'Добавление в Dock…', 'Marovane установлен.'],
      failed: ['Загрузка…', 'Установка не завершена.'],
    },
  ];
  for (const c of cases) {
    test(`one polite live region tells each phase and the outcome (${c.locale})`, async () => {
      const page = await open({ context: { ...FIRST_INSTALL, locale: c.locale }, clock: true });
      await afterPreflight(page);
      // What is said is what the region gains as new elements: engines that report no change of
      // text (WebKitGTK) report an inserted element, with its text.
      await page.evaluate(() => {
        const w = /** @type {any} */ (window);
        w.__region = document.querySelector('#installer-announcer');
        w.__said = [];
        new MutationObserver((records) => {
          for (const record of records) {
            if (record.type !== 'childList') w.__said.push(`changed ${record.type}`);
            for (const node of record.addedNodes) {
              w.__said.push(node.nodeType === Node.ELEMENT_NODE ? node.textContent : `${node.nodeName} added`);
            }
          }
          if (w.__region.childElementCount > 1) w.__said.push('more than one line');
        }).observe(w.__region, { childList: true, characterData: true, subtree: true });
      });
      const said = async () => {
        await page.clock.runFor(250);
        return page.evaluate(() => /** @type {any} */ (window).__said.splice(0));
      };
      await page.click('#installer-install');
      for (const event of INSTALL) {
        await fire(page, event);
        await page.clock.runFor(250);
      }
      assert.deepEqual(await said(), c.said);
      await page.clock.runFor(400);
      await page.click('#installer-close');

      // A failed run, on the same page: the region is still the one element, never rebuilt.
      await page.evaluate(() => {
        /** @type {any} */ (window).marovaneInstallerEvent({ type: 'failed', reason: 'download', detail: '' });
      });
      assert.deepEqual(await said(), [c.failed[1]]);
      await page.clock.runFor(400);
      await page.click('#installer-retry');
      await fire(page, { type: 'progress', phase: 'download', pct: 1, downloaded: 1e6, total: 1e8 });
      await fire(page, { type: 'failed', reason: 'download', detail: '' });
      assert.deepEqual(await said(), c.failed);

      const region = await page.evaluate(() => {
        const all = document.querySelectorAll('[aria-live="polite"]#installer-announcer');
        const w = /** @type {any} */ (window);
        const el = /** @type {HTMLElement} */ (all[0]);
        return {
          count: all.length,
          same: el === w.__region,
          role: el.getAttribute('role'),
          outsideTrees: !document.querySelector('#installer')?.contains(el),
        };
      });
      assert.deepEqual(region, { count: 1, same: true, role: 'status', outsideTrees: true });
      await done(page);
    });
  }
});

describe('accessibility tree', () => {
  test('the install screen has exactly one progressbar, with its name and value', async () => {
    const page = await open({ clock: true });
    await afterPreflight(page);
    await page.click('#installer-install');
    await fire(page, { type: 'progress', phase: 'install', pct: 42 });
    await page.clock.runFor(300);
    const tree = await page.locator('#installer').ariaSnapshot();
    const bars = tree.split('\n').filter((line) => /^\s*- progressbar\b/.test(line));
    assert.equal(bars.length, 1, tree);
    assert.match(bars[0], /progressbar "Installing files"/);
    assert.equal(await page.locator('progress').getAttribute('aria-hidden'), 'true');
    await done(page);
  });

  test('the progressbar says how much of how much in the page language, never busy', async () => {
    const MB = 1024 ** 2;
    const GB = 1024 ** 3;
    // [event, en value text, ru value text]; the events follow each other on one page.
    const STEPS = [
      [{ phase: 'download', pct: 0 }, '0%', '0\u00a0%'],
      [{ phase: 'download', pct: 10, downloaded: 5 * MB }, '10%', '10\u00a0%'],
      [{ phase: 'download', pct: 36.4, downloaded: 12 * MB, total: 33 * MB }, '12 of 33 MB', '12 из 33 МБ'],
      [{ phase: 'download', pct: 26.7, downloaded: 0.4 * GB, total: 1.5 * GB }, '0.4 of 1.5 GB', '0,4 из 1,5 ГБ'],
      [{ phase: 'verify', pct: 100 }, '100%', '100\u00a0%'],
      [{ phase: 'install', pct: 42 }, '42%', '42\u00a0%'],
    ];
    for (const [column, locale] of /** @type {const} */ ([[1, 'en'], [2, 'ru']])) {
      const page = await open({ context: { ...FIRST_INSTALL, locale }, clock: true });
      await afterPreflight(page);
      await page.click('#installer-install');
      for (const step of STEPS) {
        const event = /** @type {any} */ (step[0]);
        await fire(page, { type: 'progress', ...event });
        await page.clock.runFor(250);
        const bar = await page.locator('[role="progressbar"]').evaluate((el) => ({
          now: el.getAttribute('aria-valuenow'),
          text: el.getAttribute('aria-valuetext'),
          busy: el.getAttribute('aria-busy'),
        }));
        const want = { now: String(Math.round(event.pct)), text: step[column], busy: null };
        assert.deepEqual(bar, want, `${locale} ${JSON.stringify(event)}`);
      }
      await done(page);
    }
  });

  test("the failed screen's alert title is a heading inside the alert", async () => {
    const page = await open({ clock: true });
    await afterPreflight(page);
    await page.click('#installer-install');
    await fire(page, { type: 'failed', reason: 'verify', detail: '' });
    const tree = await page.locator('#installer-error').ariaSnapshot();
    assert.match(tree, /^- alert:\n\s+- heading "The application package failed verification\." \[level=4\]/, tree);
    await done(page);
  });

  test('status and alert regions that did not change are not rebuilt by a redraw', async () => {
    const page = await open({ clock: true });
    await afterPreflight(page);
    const mark = (selector) =>
      page.evaluate((sel) => {
        /** @type {any} */ (window).__marked = document.querySelector(sel);
      }, selector);
    const same = (selector) =>
      page.evaluate((sel) => document.querySelector(sel) === /** @type {any} */ (window).__marked, selector);
    await fire(page, { type: 'folder', dir: '/Applications', freeBytes: 3 * 1024 ** 3 });
    await page.click('#installer-install');
    await mark('#installer-card .mv-status');
    for (let pct = 10; pct <= 40; pct += 10) {
      await fire(page, { type: 'progress', phase: 'download', pct, downloaded: pct * 1e6, total: 1e8 });
      await page.clock.runFor(220);
    }
    assert.equal(await page.locator('#installer-progress').getAttribute('aria-valuenow'), '40');
    assert.equal(await same('#installer-card .mv-status'), true, 'the status was not rebuilt');
    // The failed screen's alert stays through a later event that changes nothing on it.
    await fire(page, { type: 'failed', reason: 'download', detail: 'SHA-256 mismatch' });
    await mark('#installer-error');
    await fire(page, { type: 'folder', dir: '/Applications', freeBytes: 5 });
    assert.equal(await page.locator('#installer-error').count(), 1);
    assert.equal(await same('#installer-error'), true, 'the alert was not rebuilt');
    await done(page);
  });

  test('Back after a disk failure asks for the free space again', async () => {
    const page = await open({ clock: true });
    await afterPreflight(page);
    await fire(page, { type: 'folder', dir: '/Applications', freeBytes: 3 * 1024 ** 3 });
    await page.click('#installer-install');
    await fire(page, { type: 'failed', reason: 'disk', detail: '' });
    const from = (await sent(page)).length;
    await clickOnNewScreen(page, '#installer-back', { clock: true });
    assert.deepEqual((await sent(page)).slice(from), [{ type: 'diskSpace', dir: '/Applications' }]);
    // Until the answer the old figure is not shown.
    const help = await page.locator('#installer-card').innerText();
    assert.match(help, /Needs 1\.5 GB/);
    assert.doesNotMatch(help, /3\.0 GB free/);
    await done(page);
  });
});
