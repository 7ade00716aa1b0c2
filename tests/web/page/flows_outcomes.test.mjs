// The installer page's done and failed screens against a fake native side, with the way on from
// each, and the update mode's run from its first message to its end.
//
// Run alone: node --test tests/web/page/flows_outcomes.test.mjs
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  FIRST_INSTALL,
  afterPreflight,
  cardText,
  clickOnNewScreen,
  done,
  fire,
  pageSuite,
  sent,
  sentTexts,
} from './installer_page.mjs';

const { open } = pageSuite();

describe('install screen', () => {
  test('done screen: installed event, launch and close', async () => {
    const page = await open({ clock: true });
    await afterPreflight(page);
    await page.click('#installer-install');
    await fire(page, { type: 'installed', dir: '/Applications', version: '1.5.13' });
    const text = await cardText(page);
    assert.ok(text.startsWith('Marovane installed Version 1.5.13'), text);
    assert.match(text, /Installed in \/Applications/);
    await clickOnNewScreen(page, '#installer-launch', { clock: true });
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
    const page = await open({ clock: true });
    await afterPreflight(page);
    let first = true;
    for (const c of cases) {
      if (first) await page.click('#installer-install');
      else await clickOnNewScreen(page, '#installer-install', { clock: true });
      first = false;
      await fire(page, { type: 'failed', detail: '', ...c.event });
      const alert = (await page.locator('#installer-error').innerText()).replace(/\s+/g, ' ');
      assert.ok(alert.includes(c.title) && alert.includes(c.body), `${JSON.stringify(c.event)}: ${alert}`);
      assert.match(await cardText(page), /^Setup not completed/);
      assert.equal(await page.locator('#installer-log').count(), 0);
      const before = (await sent(page)).length;
      await clickOnNewScreen(page, `#installer-${c.next}`, { clock: true });
      if (c.next === 'back') {
        assert.match(await cardText(page), /^Installation options Step 1 of 2/);
        // Back asks for the free space again only when that was what failed.
        const again = c.event.reason === 'disk' ? [{ type: 'diskSpace', dir: '/Applications' }] : [];
        assert.deepEqual((await sent(page)).slice(before), again);
      } else {
        assert.match(await cardText(page), /^Installing Marovane Step 2 of 2/);
        assert.deepEqual((await sent(page)).slice(before).map((m) => m.type), ['install']);
        await fire(page, { type: 'failed', reason: 'cancelled', detail: '' });
        await clickOnNewScreen(page, '#installer-back', { clock: true });
      }
    }
    await done(page);
  });

  test('a failure naming a log shows it with a copy button', async () => {
    const page = await open({ clock: true });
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
      clock: true,
      context: { ...FIRST_INSTALL, mode: 'update', update: { from: '1.4.2', to: '1.5.13' }, installed: { version: '1.4.2', dir: '/Applications' } },
    });
    assert.deepEqual(await sentTexts(page), ['{"type":"install","dir":"/Applications"}']);
    assert.match(await cardText(page), /^Updating Marovane 1\.4\.2 → 1\.5\.13/);
    assert.match(await cardText(page), /Your data stays in place/);
    assert.doesNotMatch(await cardText(page), /Step/);
    await fire(page, { type: 'failed', reason: 'download', detail: '' });
    assert.match(await cardText(page), /^Update not completed/);
    assert.match(await cardText(page), /The previous version was kept\./);
    await clickOnNewScreen(page, '#installer-retry', { clock: true });
    assert.deepEqual((await sentTexts(page)).at(-1), '{"type":"install","dir":"/Applications"}');
    await fire(page, { type: 'installed', dir: '/Applications', version: '1.5.13' });
    assert.match(await cardText(page), /^Marovane updated Version 1\.5\.13/);
    assert.doesNotMatch(await cardText(page), /Step/);
    await done(page);
  });
});
