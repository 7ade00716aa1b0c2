// The installer page's install screen while the install runs, against a fake native side: the
// phases, the download line with its speed and time left, Cancel, and how often the card is
// redrawn.
//
// Run alone: node --test tests/web/page/flows_progress.test.mjs
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  afterPreflight,
  cardText,
  done,
  fire,
  pageSuite,
  sent,
} from './installer_page.mjs';

const { open } = pageSuite();

describe('install screen', () => {
  test('progress through every phase: labels, download line with rate and time left, Cancel', async () => {
    const page = await open({ clock: true });
    await afterPreflight(page);
    await page.click('#installer-install');
    const progress = page.locator('#installer-progress');
    assert.match(await cardText(page), /Installing Marovane Step 2 of 2/);
    assert.match(await progress.innerText(), /Downloading Marovane/);
    assert.match(await progress.innerText(), /Connecting to the Marovane server…/);

    const total = 100 * 1024 * 1024;
    const step = async (event, wait = 500) => {
      await fire(page, { type: 'progress', ...event });
      await page.clock.runFor(wait);
    };
    // 10 MB, then 15 MB half a second later: 10 MB/s; 80 MB left -> 8 s.
    await step({ phase: 'download', pct: 0, downloaded: 10_000_000, total, version: '1.5.13' });
    await step({ phase: 'download', pct: 14.3, downloaded: 15_000_000, total });
    let text = (await progress.innerText()).replace(/\s+/g, ' ');
    assert.match(text, /Downloading Marovane 1\.5\.13/);
    assert.match(text, /14\.3 MB of 100\.0 MB · 9\.5 MB\/s · less than a minute left/);
    // A count that did not grow keeps the rate; 90 s left reads two minutes.
    await step({ phase: 'download', pct: 14.3, downloaded: 15_000_000, total: 15_000_000 + 900_000_000 });
    text = (await progress.innerText()).replace(/\s+/g, ' ');
    assert.match(text, /9\.5 MB\/s · ≈ 2 min left/);
    assert.equal(await page.locator('#installer-cancel').count(), 1);
    await page.click('#installer-cancel');
    assert.deepEqual((await sent(page)).at(-1), { type: 'cancel' });

    // After the download Cancel stays in place but can no longer act: shown disabled.
    const phases = [
      ['verify', 100, 'Checking the signature and integrity', '100 %'],
      ['install', 37.5, 'Installing files', '38 %'],
      ['warp', 50, 'Installing files', '50 %'],
      ['shortcuts', 100, 'Finishing', '100 %'],
      ['restart', 10, 'Starting the new version', '10 %'],
    ];
    for (const [phase, pct, label, line] of phases) {
      await step({ phase, pct });
      text = (await progress.innerText()).replace(/\s+/g, ' ');
      assert.ok(text.includes(label) && text.includes(line), `${phase}: ${text}`);
      assert.equal(await page.locator('#installer-cancel').isDisabled(), true, phase);
    }
    const messages = (await sent(page)).length;
    await page.click('#installer-cancel', { force: true });
    assert.equal((await sent(page)).length, messages, 'a disabled Cancel sends nothing');
    await done(page);
  });

  test('the rate is smoothed and short gaps count as a tenth of a second', async () => {
    const page = await open({ clock: true });
    await afterPreflight(page);
    await page.click('#installer-install');
    const total = 1024 ** 3;
    const line = async () => (await page.locator('#installer-progress').innerText()).replace(/\s+/g, ' ');
    const send = (downloaded) => fire(page, { type: 'progress', phase: 'download', pct: 1, downloaded, total });
    await send(10_000_000);
    await page.clock.runFor(500);
    await send(15_000_000); // 10 MB/s
    await page.clock.runFor(500);
    await send(20_000_000); // 10 MB/s again: 0.72·10 + 0.28·10
    await page.clock.runFor(300);
    assert.match(await line(), /· 9\.5 MB\/s ·/);
    await page.clock.runFor(10_000);
    await send(21_000_000);
    await page.clock.runFor(10);
    await send(22_000_000); // 1 MB in 10 ms counts as 0.1 s: 10 MB/s sample
    await page.clock.runFor(300);
    // 10.3 s for 1 MB gave 0.1 MB/s: 0.72·10 + 0.28·0.1 = 7.228; then 0.72·7.228 + 0.28·10 = 8.004 MB/s.
    assert.match(await line(), /· 7\.6 MB\/s ·/);
    await done(page);
  });

  test('the install screen is redrawn at most every 200 ms, the last event always shown', async () => {
    const page = await open({ clock: true });
    await afterPreflight(page);
    await page.click('#installer-install');
    const value = () => page.locator('#installer-progress').getAttribute('aria-valuenow');
    await page.clock.runFor(300);
    await fire(page, { type: 'progress', phase: 'verify', pct: 10 });
    assert.equal(await value(), '10');
    await fire(page, { type: 'progress', phase: 'verify', pct: 20 });
    await fire(page, { type: 'progress', phase: 'verify', pct: 30 });
    assert.equal(await value(), '10', 'redrawn within 200 ms');
    await page.clock.runFor(250);
    assert.equal(await value(), '30');
    await done(page);
  });

  test('progress every 150 ms for 3 s: at most 16 draws, none closer than 200 ms, no spare one', async () => {
    const page = await open({ clock: true });
    await afterPreflight(page);
    await page.click('#installer-install');
    await page.clock.runFor(1000);
    // Each draw of the card changes its texts (the amount downloaded at least), all in one task:
    // note when. The bar's glide only changes an attribute.
    await page.evaluate(() => {
      const w = /** @type {any} */ (window);
      w.__draws = [];
      new MutationObserver(() => w.__draws.push(Date.now())).observe(document.querySelector('#installer-host'), {
        childList: true,
        characterData: true,
        subtree: true,
      });
    });
    const total = 500 * 1024 * 1024;
    for (let i = 0; i < 20; i++) {
      await fire(page, { type: 'progress', phase: 'download', pct: i * 5, downloaded: i * 1e7, total });
      await page.clock.runFor(150);
    }
    const draws = await page.evaluate(() => /** @type {any} */ (window).__draws.slice());
    assert.ok(draws.length <= 16 && draws.length >= 13, `${draws.length} draws`);
    const gaps = draws.slice(1).map((at, i) => at - draws[i]);
    assert.ok(gaps.every((gap) => gap >= 200), `gaps ${gaps.join(', ')}`);

    // A redraw pending for the install screen does not redraw the failed screen after it.
    await fire(page, { type: 'progress', phase: 'download', pct: 99, downloaded: 2e8, total });
    await fire(page, { type: 'failed', reason: 'download', detail: 'SHA-256 mismatch' });
    const before = await page.evaluate(() => /** @type {any} */ (window).__draws.length);
    await page.evaluate(() => {
      /** @type {any} */ (window).__alert = document.querySelector('#installer-error');
    });
    await page.clock.runFor(1000);
    assert.equal(await page.evaluate(() => /** @type {any} */ (window).__draws.length), before);
    assert.equal(
      await page.evaluate(() => document.querySelector('#installer-error') === /** @type {any} */ (window).__alert),
      true,
      'the alert was not rebuilt',
    );
    await done(page);
  });

  test('a page loaded anew during an install follows it from the state it is given again', async () => {
    // What the native side gives a fresh page: the folder, the preflight answer, then the
    // install's first and latest progress; the install's outcome comes as usual.
    const page = await open({ clock: true });
    await fire(page, { type: 'folder', dir: '/Applications', freeBytes: 3 * 1024 ** 3 });
    await afterPreflight(page);
    await fire(page, { type: 'progress', phase: 'download', pct: 0, downloaded: 0, total: 1000, version: '1.5.13' });
    await fire(page, { type: 'progress', phase: 'install', pct: 41.6 });
    const progress = page.locator('#installer-progress');
    // The install screen's redraws come at most every 200 ms: the latest arrives within that.
    await page.clock.runFor(200);
    const text = (await progress.innerText()).replace(/\s+/g, ' ');
    assert.ok(text.includes('Installing files') && text.includes('42 %'), text);
    assert.match(await cardText(page), /Installing Marovane Step 2 of 2/);
    assert.ok(!(await sent(page)).some((m) => m.type === 'install'), 'the page started no install');

    await fire(page, { type: 'installed', dir: '/Applications', version: '1.5.13' });
    assert.ok((await cardText(page)).startsWith('Marovane installed Version 1.5.13'));
    await done(page);
  });
});
