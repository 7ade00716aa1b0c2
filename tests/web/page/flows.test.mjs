// The installer page's flows against a fake native side: which messages it sends, and what each
// screen says after each event, in English and Russian, on macOS and Windows.
//
// Run alone: node --test tests/web/page/flows.test.mjs
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  FIRST_INSTALL,
  RELEASES,
  afterPreflight,
  cardText,
  clickOnNewScreen,
  fire,
  openInstaller,
  sent,
  sentTexts,
  startBrowser,
  startPageServer,
} from './installer_page.mjs';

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

/** @param {Parameters<typeof openInstaller>[2]} [options] */
async function open(options) {
  const page = await openInstaller(browser, server, options);
  return page;
}

async function done(page) {
  assert.deepEqual(page.problems, [], 'the page reported problems');
  await page.context().close();
}

const select = (page) => page.locator('select#installer-version, #installer-version select');

describe('install mode', () => {
  test('starts on the options screen, sends preflight and holds Install back until the answer', async () => {
    const page = await open();
    assert.deepEqual(await sentTexts(page), ['{"type":"preflight"}']);
    assert.match(await cardText(page), /Installation options Step 1 of 2/);
    assert.match(await cardText(page), /Checking the Marovane server…/);
    assert.equal(await page.locator('#installer-install').isDisabled(), true);
    assert.equal(await page.inputValue('#installer-dir'), '/Applications');
    assert.equal(await page.getAttribute('html', 'lang'), 'en');
    assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');

    await afterPreflight(page);
    assert.deepEqual((await sent(page)).slice(1), [{ type: 'diskSpace', dir: '/Applications' }]);
    assert.equal(await page.locator('#installer-install').isDisabled(), false);
    // Unknown free space: the help line names only what is needed.
    assert.match(await cardText(page), /Location \/?.*Needs 1\.5 GB/);
    assert.doesNotMatch(await cardText(page), /Checking the Marovane server/);
    assert.equal(await select(page).count(), 0, 'one release offers no chooser');
    await done(page);
  });

  test('free space: the short-space error disables Install; other answers give the help line', async () => {
    const cases = [
      { freeBytes: 1_000_000_000, text: 'Not enough free space: 1.5 GB needed, 953.7 MB free. Choose another folder.', disabled: true },
      { freeBytes: 3 * 1024 ** 3, text: 'Needs 1.5 GB · 3.0 GB free', disabled: false },
      { freeBytes: 524_288 + 1_610_612_736, text: 'Needs 1.5 GB · 1.5 GB free', disabled: false },
      { freeBytes: null, text: 'Needs 1.5 GB', disabled: false },
      { freeBytes: 'lots', text: 'Needs 1.5 GB', disabled: false },
    ];
    const page = await open();
    await afterPreflight(page);
    for (const c of cases) {
      await fire(page, { type: 'folder', dir: '/Volumes/Fast', freeBytes: c.freeBytes });
      const text = await cardText(page);
      assert.ok(text.includes(c.text), `${JSON.stringify(c.freeBytes)}: ${text}`);
      assert.equal(await page.locator('#installer-install').isDisabled(), c.disabled, String(c.freeBytes));
    }
    assert.equal(await page.inputValue('#installer-dir'), '/Volumes/Fast');
    // An empty folder from the native side keeps the current one.
    await fire(page, { type: 'folder', dir: '', freeBytes: null });
    assert.equal(await page.inputValue('#installer-dir'), '/Volumes/Fast');
    await done(page);
  });

  test('sizes: negative and tiny values read in MB with one decimal', async () => {
    const page = await open({ context: { ...FIRST_INSTALL, requiredBytes: 524_288 } });
    await afterPreflight(page);
    await fire(page, { type: 'folder', dir: '/Applications', freeBytes: -5 });
    assert.match(await cardText(page), /Not enough free space: 0\.5 MB needed, 0\.0 MB free\./);
    await done(page);
  });

  test('releases: the requested older version is chosen, the chooser lists the valid ones', async () => {
    const page = await open({ context: { ...FIRST_INSTALL, requestedVersion: '1.5.12' } });
    await afterPreflight(page, RELEASES);
    const options = await select(page).locator('option').evaluateAll((els) =>
      els.map((o) => [/** @type {HTMLOptionElement} */ (o).value, o.textContent]),
    );
    assert.deepEqual(options, [
      ['1.5.13', '1.5.13 — newest'],
      ['1.5.12', '1.5.12 — 14/02/2025'],
      ['1.5', '1.5'],
    ]);
    assert.equal(await select(page).inputValue(), '1.5.12');

    await page.click('#installer-install');
    assert.equal(
      (await sentTexts(page)).at(-1),
      '{"type":"install","dir":"/Applications","desktopShortcut":false,"startMenu":false,"dock":true,"version":"1.5.12"}',
    );
    await done(page);
  });

  test('choosing the newest release and turning the Dock off send no version and dock false', async () => {
    const page = await open({ context: { ...FIRST_INSTALL, requestedVersion: '1.5.12' } });
    await afterPreflight(page, RELEASES);
    await select(page).selectOption('1.5.13');
    await page.click('#installer-dock');
    assert.equal(await page.locator('#installer-dock input').isChecked(), false);
    // A redraw (another folder answer) keeps the switch as the user left it.
    await fire(page, { type: 'folder', dir: '/Applications', freeBytes: null });
    assert.equal(await page.locator('#installer-dock input').isChecked(), false);
    await page.click('#installer-install');
    assert.equal(
      (await sentTexts(page)).at(-1),
      '{"type":"install","dir":"/Applications","desktopShortcut":false,"startMenu":false,"dock":false}',
    );
    await done(page);
  });

  test('a failed preflight shows its text, keeps Install disabled, and can be asked again', async () => {
    const cases = [
      [{ reason: 'network', status: null }, 'The license server could not be reached. Check your internet connection and try again.'],
      [{ reason: 'unavailable', status: null }, 'no application package is available for download right now; try again later'],
      [{ reason: 'rate_limited', status: null }, 'too many attempts; wait a few minutes and try again'],
      [{ reason: 'server', status: 502 }, 'The license server returned an unexpected answer (HTTP 502).'],
      [{ reason: 'server', status: null }, 'The license server returned an unexpected answer (HTTP —).'],
      [{}, 'The license server returned an unexpected answer (HTTP —).'],
    ];
    const page = await open();
    for (const [event, text] of cases) {
      await fire(page, { type: 'preflight', ok: false, ...event });
      assert.ok((await cardText(page)).includes(text), `${JSON.stringify(event)}: ${await cardText(page)}`);
      assert.equal(await page.locator('#installer-install').isDisabled(), true);
      const before = (await sent(page)).length;
      await page.click('#installer-check-again');
      assert.deepEqual((await sent(page)).slice(before), [{ type: 'preflight' }]);
      assert.match(await cardText(page), /Checking the Marovane server…/);
      assert.equal(await page.locator('#installer-install').isDisabled(), true);
    }
    await afterPreflight(page);
    assert.equal(await page.locator('#installer-install').isDisabled(), false);
    assert.equal(await page.locator('#installer-check-again').count(), 0);
    await done(page);
  });

  test('an installed copy turns the screen into an update of that copy', async () => {
    const page = await open({
      context: { ...FIRST_INSTALL, dir: '/Applications', installed: { version: '1.4.2', dir: '/Users/me/Applications' } },
    });
    await afterPreflight(page, RELEASES);
    const text = await cardText(page);
    assert.ok(text.includes('Marovane 1.4.2 is installed here'), text);
    assert.ok(
      text.includes('It will be replaced by Marovane 1.5.13. Accounts, settings and the license stay on this computer.'),
      text,
    );
    assert.equal(await page.inputValue('#installer-dir'), '/Users/me/Applications');
    assert.equal((await page.locator('#installer-install').innerText()).trim(), 'Update');
    await done(page);
  });
});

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
    const page = await open();
    await fire(page, { type: 'folder', dir: '/Applications', freeBytes: 3 * 1024 ** 3 });
    await afterPreflight(page);
    await fire(page, { type: 'progress', phase: 'download', pct: 0, downloaded: 0, total: 1000, version: '1.5.13' });
    await fire(page, { type: 'progress', phase: 'install', pct: 41.6 });
    const progress = page.locator('#installer-progress');
    // The install screen's redraws come at most every 200 ms: the latest arrives within that.
    await page.waitForFunction(() => /Installing files/.test(document.querySelector('#installer-progress')?.textContent ?? ''));
    const text = (await progress.innerText()).replace(/\s+/g, ' ');
    assert.ok(text.includes('Installing files') && text.includes('42 %'), text);
    assert.match(await cardText(page), /Installing Marovane Step 2 of 2/);
    assert.ok(!(await sent(page)).some((m) => m.type === 'install'), 'the page started no install');

    await fire(page, { type: 'installed', dir: '/Applications', version: '1.5.13' });
    assert.ok((await cardText(page)).startsWith('Marovane installed Version 1.5.13'));
    await done(page);
  });

  test('done screen: installed event, launch and close', async () => {
    const page = await open();
    await afterPreflight(page);
    await page.click('#installer-install');
    await fire(page, { type: 'installed', dir: '/Applications', version: '1.5.13' });
    const text = await cardText(page);
    assert.ok(text.startsWith('Marovane installed Version 1.5.13'), text);
    assert.match(text, /Installed in \/Applications/);
    await clickOnNewScreen(page, '#installer-launch');
    await page.click('#installer-close');
    assert.deepEqual((await sent(page)).slice(-2), [{ type: 'launch' }, { type: 'close' }]);
    await done(page);
  });

  test('failed screen: title, outcome, details, log and the way on for each reason', async () => {
    const cases = [
      { event: { reason: 'download', detail: 'SHA-256 mismatch' }, title: 'The application package could not be downloaded or failed verification.', body: 'Nothing was installed. Details: SHA-256 mismatch', next: 'retry' },
      { event: { reason: 'verify' }, title: 'The application package failed verification.', body: 'Nothing was installed.', next: 'retry' },
      { event: { reason: 'disk' }, title: 'Not enough free disk space.', body: 'Nothing was installed.', next: 'back' },
      { event: { reason: 'cancelled' }, title: 'Setup was cancelled.', body: 'Nothing was installed.', next: 'back' },
      { event: { reason: 'installerLocation' }, title: 'Move this installer out of the Marovane installation folder, then run it again.', body: 'No files were changed.', next: 'back' },
      { event: { reason: 'verifyInstalled' }, title: 'The installed application did not pass the integrity check.', body: 'Check the installation folder and the setup log before trying again.', next: 'retry' },
      { event: { reason: 'install', detail: 'ditto: disk full' }, title: 'The Marovane setup did not complete.', body: 'Nothing was installed. Details: ditto: disk full', next: 'retry' },
      { event: {}, title: 'The Marovane setup did not complete.', body: 'Nothing was installed.', next: 'retry' },
      { event: { reason: 'meteor', code: 0 }, title: 'The Marovane setup did not complete (code 0).', body: 'Nothing was installed.', next: 'retry' },
    ];
    const page = await open();
    await afterPreflight(page);
    let first = true;
    for (const c of cases) {
      if (first) await page.click('#installer-install');
      else await clickOnNewScreen(page, '#installer-install');
      first = false;
      await fire(page, { type: 'failed', detail: '', ...c.event });
      const alert = (await page.locator('#installer-error').innerText()).replace(/\s+/g, ' ');
      assert.ok(alert.includes(c.title) && alert.includes(c.body), `${JSON.stringify(c.event)}: ${alert}`);
      assert.match(await cardText(page), /^Setup not completed/);
      assert.equal(await page.locator('#installer-log').count(), 0);
      const before = (await sent(page)).length;
      await clickOnNewScreen(page, `#installer-${c.next}`);
      if (c.next === 'back') {
        assert.match(await cardText(page), /^Installation options Step 1 of 2/);
        // Back asks for the free space again only when that was what failed.
        const again = c.event.reason === 'disk' ? [{ type: 'diskSpace', dir: '/Applications' }] : [];
        assert.deepEqual((await sent(page)).slice(before), again);
      } else {
        assert.match(await cardText(page), /^Installing Marovane Step 2 of 2/);
        assert.deepEqual((await sent(page)).slice(before).map((m) => m.type), ['install']);
        await fire(page, { type: 'failed', reason: 'cancelled', detail: '' });
        await clickOnNewScreen(page, '#installer-back');
      }
    }
    await done(page);
  });

  test('a failure naming a log shows it with a copy button', async () => {
    const page = await open();
    await afterPreflight(page);
    await page.click('#installer-install');
    await fire(page, { type: 'failed', reason: 'install', detail: '', code: 7, log: '/Users/me/Library/Logs/Marovane/installer.log' });
    const text = await cardText(page);
    assert.match(text, /The Marovane setup did not complete \(code 7\)\./);
    assert.match(text, /Setup log/);
    assert.match(text, /Send it to support if the problem repeats\./);
    assert.equal(
      await page.locator('input#installer-log, #installer-log input').first().inputValue(),
      '/Users/me/Library/Logs/Marovane/installer.log',
    );
    assert.equal(await page.getByRole('button', { name: 'Copy the log path' }).count(), 1);
    await done(page);
  });
});

describe('update mode', () => {
  test('sends install with the folder alone at once and shows no step line', async () => {
    const page = await open({
      context: { ...FIRST_INSTALL, mode: 'update', update: { from: '1.4.2', to: '1.5.13' }, installed: { version: '1.4.2', dir: '/Applications' } },
    });
    assert.deepEqual(await sentTexts(page), ['{"type":"install","dir":"/Applications"}']);
    assert.match(await cardText(page), /^Updating Marovane 1\.4\.2 → 1\.5\.13/);
    assert.match(await cardText(page), /Your data stays in place/);
    assert.doesNotMatch(await cardText(page), /Step/);
    await fire(page, { type: 'failed', reason: 'download', detail: '' });
    assert.match(await cardText(page), /^Update not completed/);
    assert.match(await cardText(page), /The previous version was kept\./);
    await clickOnNewScreen(page, '#installer-retry');
    assert.deepEqual((await sentTexts(page)).at(-1), '{"type":"install","dir":"/Applications"}');
    await fire(page, { type: 'installed', dir: '/Applications', version: '1.5.13' });
    assert.match(await cardText(page), /^Marovane updated Version 1\.5\.13/);
    assert.doesNotMatch(await cardText(page), /Step/);
    await done(page);
  });
});

describe('Russian', () => {
  test('texts and number formats follow the language of the launch context', async () => {
    const page = await open({ context: { ...FIRST_INSTALL, locale: 'ru-RU' } });
    assert.equal(await page.getAttribute('html', 'lang'), 'ru');
    await afterPreflight(page, RELEASES);
    await fire(page, { type: 'folder', dir: '/Applications', freeBytes: 1_000_000_000 });
    let text = await cardText(page);
    assert.ok(text.startsWith('Параметры установки Шаг 1 из 2'), text);
    assert.ok(text.includes('Недостаточно места: нужно 1,5 ГБ, свободно 953,7 МБ. Выберите другую папку.'), text);
    assert.ok(text.includes('Добавить Marovane в Dock'), text);
    assert.deepEqual(
      await select(page).locator('option').allTextContents(),
      ['1.5.13 — последняя', '1.5.12 — 14.02.2025', '1.5'],
    );
    await fire(page, { type: 'folder', dir: '/Applications', freeBytes: 1610612736 * 2 });
    await page.click('#installer-install');
    await fire(page, { type: 'progress', phase: 'download', pct: 0, downloaded: 1024 ** 3, total: 2 * 1024 ** 3, version: '1.5.13' });
    await page.waitForTimeout(250);
    text = (await page.locator('#installer-progress').innerText()).replace(/\s+/g, ' ');
    assert.ok(text.includes('Загрузка Marovane 1.5.13') && text.includes('1,0 ГБ из 2,0 ГБ'), text);
    await fire(page, { type: 'failed', reason: 'install', code: 3, detail: 'codesign: invalid' });
    text = await cardText(page);
    assert.ok(text.includes('Установка не завершена'), text);
    assert.ok(text.includes('Установка Marovane не завершилась (код 3).'), text);
    assert.ok(text.includes('Ничего не установлено. Подробности: codesign: invalid'), text);
    await done(page);
  });

  test('the Russian wording of every screen, phase, rate, failure and outcome', async () => {
    const ru = { ...FIRST_INSTALL, locale: 'ru' };
    const has = (text, wanted, what) => {
      for (const w of wanted) assert.ok(text.includes(w), `${what}: "${w}" not in: ${text}`);
    };

    // Options: the pending check, each preflight failure, the update of an installed copy.
    let page = await open({ context: { ...ru, installed: { version: '1.4.2', dir: '/Applications' } } });
    has(await cardText(page), ['Параметры установки', 'Шаг 1 из 2', 'Проверка сервера Marovane…', 'Расположение', 'Нужно 1,5 ГБ', 'Добавить Marovane в Dock', 'Отмена', 'Обновить'], 'options');
    const preflight = [
      [{ reason: 'network' }, 'Не удалось связаться с сервером лицензий. Проверьте подключение к интернету и повторите.'],
      [{ reason: 'unavailable' }, 'пакет приложения сейчас недоступен для скачивания; повторите позже'],
      [{ reason: 'rate_limited' }, 'слишком много попыток; подождите несколько минут и повторите'],
      [{ reason: 'server', status: 500 }, 'Сервер лицензий вернул неожиданный ответ (HTTP 500).'],
      [{}, 'Сервер лицензий вернул неожиданный ответ (HTTP —).'],
    ];
    for (const [event, text] of preflight) {
      await fire(page, { type: 'preflight', ok: false, ...event });
      has(await cardText(page), [text], JSON.stringify(event));
    }
    await afterPreflight(page, RELEASES);
    await fire(page, { type: 'folder', dir: '/Applications', freeBytes: 3 * 1024 ** 3 });
    has(await cardText(page), [
      'Marovane 1.4.2 уже установлен',
      'Он будет заменён на Marovane 1.5.13. Аккаунты, настройки и лицензия останутся на этом компьютере.',
      'Нужно 1,5 ГБ · свободно 3,0 ГБ',
    ], 'update of an installed copy');
    await done(page);

    // Install: every phase label, the download line with its rate and the time left, then the
    // failed screen of every reason, then done.
    page = await open({ context: ru, clock: true });
    await afterPreflight(page);
    await page.click('#installer-install');
    const progress = async () => {
      await page.clock.runFor(250);
      return (await page.locator('#installer-progress').innerText()).replace(/\s+/g, ' ');
    };
    has(await cardText(page), ['Установка Marovane', 'Шаг 2 из 2', 'Устанавливаются только проверенные файлы', 'Пакет сверяется с подписанным выпуском до того, как что-либо записывается в папку.'], 'install');
    has(await progress(), ['Загрузка Marovane', 'Подключение к серверу Marovane…'], 'connecting');
    const total = 100 * 1024 * 1024;
    await fire(page, { type: 'progress', phase: 'download', pct: 10, downloaded: 10_000_000, total, version: '1.5.13' });
    await page.clock.runFor(500);
    await fire(page, { type: 'progress', phase: 'download', pct: 14, downloaded: 15_000_000, total });
    has(await progress(), ['Загрузка Marovane 1.5.13', '14,3 МБ из 100,0 МБ · 9,5 МБ/с · осталось меньше минуты'], 'download');
    await fire(page, { type: 'progress', phase: 'download', pct: 14, downloaded: 15_000_000, total: 915_000_000 });
    has(await progress(), ['9,5 МБ/с · осталось ≈ 2 мин'], 'minutes left');
    const phases = [
      ['verify', 'Проверка подписи и целостности'],
      ['install', 'Установка файлов'],
      ['shortcuts', 'Завершение'],
      ['restart', 'Запуск новой версии'],
    ];
    for (const [phase, label] of phases) {
      await fire(page, { type: 'progress', phase, pct: 50 });
      has(await progress(), [label, '50 %'], phase);
    }
    const failures = [
      [{ reason: 'download', detail: 'SHA-256 mismatch' }, 'Не удалось скачать пакет приложения или он не прошёл проверку.', 'Ничего не установлено. Подробности: SHA-256 mismatch', 'Повторить'],
      [{ reason: 'verify' }, 'Пакет приложения не прошёл проверку.', 'Ничего не установлено.', 'Повторить'],
      [{ reason: 'disk' }, 'Недостаточно свободного места.', 'Ничего не установлено.', 'К параметрам'],
      [{ reason: 'cancelled' }, 'Установка отменена.', 'Ничего не установлено.', 'К параметрам'],
      [{ reason: 'installerLocation' }, 'Переместите этот установщик из папки установки Marovane и запустите его снова.', 'Файлы не изменены.', 'К параметрам'],
      [{ reason: 'verifyInstalled' }, 'Установленное приложение не прошло проверку целостности.', 'Проверьте папку установки и журнал перед повторной попыткой.', 'Повторить'],
      [{ reason: 'install', code: 0 }, 'Установка Marovane не завершилась (код 0).', 'Ничего не установлено.', 'Повторить'],
      [{ log: '/tmp/installer.log' }, 'Установка Marovane не завершилась.', 'Ничего не установлено.', 'Журнал установки'],
    ];
    for (const [event, title, outcome, next] of failures) {
      await fire(page, { type: 'failed', detail: '', ...event });
      has(await cardText(page), ['Установка не завершена', title, outcome, 'Закрыть', next], JSON.stringify(event));
    }
    has(await cardText(page), ['Передайте его в поддержку, если ошибка повторится.'], 'log help');
    assert.equal(await page.getByRole('button', { name: 'Скопировать путь к журналу' }).count(), 1);
    await fire(page, { type: 'installed', dir: '/Applications', version: '1.5.13' });
    has(await cardText(page), ['Marovane установлен', 'Версия 1.5.13', 'Установлен в папку', '/Applications', 'Закрыть', 'Запустить Marovane'], 'done');
    await done(page);

    // Update mode: its own titles, the data line, the kept previous version.
    page = await open({ context: { ...ru, mode: 'update', update: { from: '1.4.2', to: '1.5.13' }, installed: { version: '1.4.2', dir: '/Applications' } } });
    has(await cardText(page), ['Обновление Marovane', '1.4.2 → 1.5.13', 'Данные остаются на месте', 'Если новая версия не запустится, предыдущая будет восстановлена автоматически.'], 'updating');
    await fire(page, { type: 'failed', reason: 'download', detail: '' });
    has(await cardText(page), ['Обновление не завершено', 'Предыдущая версия сохранена.'], 'update failed');
    await fire(page, { type: 'installed', dir: '/Applications', version: '1.5.13' });
    has(await cardText(page), ['Marovane обновлён', 'Версия 1.5.13'], 'updated');
    await done(page);

    // Windows: the folder and shortcut wording.
    page = await open({ context: { ...ru, platform: 'windows', dir: 'C:\\Marovane' } });
    await afterPreflight(page);
    has(await cardText(page), ['Папка установки', 'Изменить папку…', 'Создать значок на рабочем столе', 'Добавить в меню «Пуск»', 'Установить'], 'windows options');
    await page.click('#installer-install');
    await fire(page, { type: 'progress', phase: 'shortcuts', pct: 100 });
    await page.waitForTimeout(250);
    has(await page.locator('#installer-progress').innerText(), ['Создание ярлыков'], 'windows shortcuts');
    await done(page);
  });

  test('the language switch remounts the shell and redraws in the other language', async () => {
    const page = await open({ context: { ...FIRST_INSTALL, requestedVersion: '1.5.12' } });
    await afterPreflight(page, RELEASES);
    await page.evaluate(() => {
      /** @type {any} */ (window).__oldShell = document.querySelector('#installer > .mv-app');
    });
    await page.locator('#installer-locale').getByRole('button', { name: 'RU' }).click();
    assert.equal(await page.getAttribute('html', 'lang'), 'ru');
    assert.equal(
      await page.evaluate(() => document.querySelector('#installer > .mv-app') !== /** @type {any} */ (window).__oldShell),
      true,
      'the shell was mounted anew',
    );
    assert.equal(await page.getAttribute('#installer > .mv-app', 'lang'), 'ru');
    const text = await cardText(page);
    assert.ok(text.startsWith('Параметры установки Шаг 1 из 2') && text.includes('Нужно 1,5 ГБ'), text);
    assert.equal(await select(page).inputValue(), '1.5.12', 'the choice survives the switch');
    assert.equal(await page.getAttribute('#installer-locale .is-active, #installer-locale [aria-pressed="true"]', 'aria-pressed'), 'true');
    await page.locator('#installer-locale').getByRole('button', { name: 'EN' }).click();
    assert.match(await cardText(page), /^Installation options Step 1 of 2/);
    await done(page);
  });
});

describe('Windows', () => {
  test('offers a folder chooser and two shortcut switches', async () => {
    const page = await open({ context: { ...FIRST_INSTALL, platform: 'windows', dir: 'C:\\Program Files\\Marovane' } });
    await afterPreflight(page);
    const text = await cardText(page);
    assert.ok(text.includes('Installation folder') && text.includes('Create a desktop icon') && text.includes('Add to the Start menu'), text);
    await page.click('#installer-choose-folder');
    assert.deepEqual((await sent(page)).at(-1), { type: 'chooseFolder', dir: 'C:\\Program Files\\Marovane' });
    await page.click('#installer-start-menu');
    await page.click('#installer-install');
    assert.deepEqual((await sent(page)).at(-1), {
      type: 'install', dir: 'C:\\Program Files\\Marovane', desktopShortcut: true, startMenu: false, dock: false,
    });
    await fire(page, { type: 'progress', phase: 'shortcuts', pct: 100 });
    await page.waitForTimeout(250);
    assert.match(await page.locator('#installer-progress').innerText(), /Creating shortcuts/);
    await done(page);
  });

  test('a page opened outside the installer, without context or channel, still draws', async () => {
    const page = await open({ context: null });
    assert.match(await cardText(page), /^Installation options Step 1 of 2/);
    assert.match(await cardText(page), /Installation folder/);
    await done(page);
  });
});
