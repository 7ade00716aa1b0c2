// The installer page's options screen in install mode, on macOS and Windows, against a fake
// native side: what it sends, what it says after each answer, what holds Install back.
//
// Run alone: node --test tests/web/page/flows_options.test.mjs
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  FIRST_INSTALL,
  RELEASES,
  afterPreflight,
  cardText,
  done,
  fire,
  pageSuite,
  select,
  sent,
  sentTexts,
} from './installer_page.mjs';

const { open } = pageSuite();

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

describe('Windows', () => {
  test('offers a folder chooser and two shortcut switches', async () => {
    const page = await open({ context: { ...FIRST_INSTALL, platform: 'windows', dir: 'C:\\Program Files\\Marovane' }, clock: true });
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
    await page.clock.runFor(250);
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
