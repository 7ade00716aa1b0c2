// The page's side of the protocol contract in tests/protocol/: the real page in Chromium is fed
// the native side's events exactly as it hands them over (the script
// window.marovaneInstallerEvent({json}) with each event file's text), and every message it posts
// is compared, text for text, with the message files. Every event file is fed at least once and
// every message file produced at least once; a file no journey uses fails the test.
//
// The launch context is no part of the contract: each journey takes its folder, version and
// platform from the files, so that the texts the page posts can be the files' texts.
//
// Run alone: node --test tests/web/page/contract.test.mjs
import { before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { REPO_DIR } from '../support/server.mjs';
import {
  FIRST_INSTALL,
  cardText,
  clickOnNewScreen,
  done,
  pageSuite,
  sentTexts,
} from './installer_page.mjs';

const PROTOCOL_DIR = path.join(REPO_DIR, 'tests', 'protocol');

/**
 * The files of one folder by name (without ".json"): each one line, ending in a newline that is
 * not part of the text.
 * @param {string} folder
 * @returns {Promise<Map<string, string>>}
 */
async function readTexts(folder) {
  const dir = path.join(PROTOCOL_DIR, folder);
  const texts = new Map();
  for (const file of (await readdir(dir)).filter((name) => name.endsWith('.json')).sort()) {
    const body = await readFile(path.join(dir, file), 'utf8');
    assert.match(body, /^[^\n]+\n$/, `${folder}/${file} is one line ending in a newline`);
    texts.set(file.slice(0, -'.json'.length), body.slice(0, -1));
  }
  return texts;
}

/** @type {Map<string, string>} */
let messages;
/** @type {Map<string, string>} */
let events;
const fed = new Set();
const produced = new Set();

before(async () => {
  messages = await readTexts('messages');
  events = await readTexts('events');
});

const { open } = pageSuite();

/** The message file's text, parsed. */
const message = (name) => JSON.parse(/** @type {string} */ (messages.get(name)));
/** The event file's text, parsed. */
const event = (name) => JSON.parse(/** @type {string} */ (events.get(name)));

/**
 * One journey's page with its checks: `posts` compares what the page posted since the last
 * check with the named message files; `feed` hands an event file to the page and checks that the
 * page shows what it says.
 * @param {object} context  the launch context
 */
async function journey(context) {
  const page = await open({ context, clock: true });
  let seen = 0;
  return {
    page,
    /** @param {...string} names */
    async posts(...names) {
      const texts = (await sentTexts(page)).slice(seen);
      seen += texts.length;
      for (const name of names) assert.ok(messages.has(name), `no message file ${name}.json`);
      assert.deepEqual(texts, names.map((name) => messages.get(name)), `posted, expected ${names.join(', ') || 'nothing'}`);
      for (const name of names) produced.add(name);
    },
    /** @param {string} name */
    async feed(name) {
      assert.ok(events.has(name), `no event file ${name}.json`);
      // The script the native side has the web view evaluate, byte for byte.
      await page.evaluate(`window.marovaneInstallerEvent(${events.get(name)})`);
      // Past the install screen's redraw interval, so the card shows the event.
      await page.clock.runFor(250);
      fed.add(name);
      const shows = SHOWS[event(name).type];
      assert.ok(shows, `${name}: an event of a type this test does not know`);
      await shows(page, event(name), name);
    },
    /** @param {string} selector */
    click: (selector) => clickOnNewScreen(page, selector, { clock: true }),
    close: () => done(page),
  };
}

const PHASE_LABELS = {
  download: /Downloading Marovane/,
  verify: /Checking the signature and integrity/,
  install: /Installing files/,
  shortcuts: /Finishing/,
};

const FAILURE_TITLES = {
  disk: 'Not enough free disk space.',
  download: 'The application package could not be downloaded or failed verification.',
  cancelled: 'Setup was cancelled.',
  install: 'The Marovane setup did not complete.',
};

/**
 * What the page shows after an event of each type, read from the event's own members: a member
 * the page does not read as the native side writes it fails here.
 * @type {Record<string, (page: import('playwright-core').Page, e: any, name: string) => Promise<void>>}
 */
const SHOWS = {
  async preflight(page, e, name) {
    if (e.ok) {
      assert.equal(await page.locator('#installer-preflight-error').count(), 0, name);
      const offered = await page.locator('#installer-version option').evaluateAll((options) =>
        options.map((o) => /** @type {HTMLOptionElement} */ (o).value),
      );
      const versions = e.releases.map((r) => r.version);
      assert.deepEqual(offered, versions.length > 1 ? versions : [], `${name}: the releases offered`);
    } else {
      const text = (await page.locator('#installer-preflight-error').innerText()).replace(/\s+/g, ' ');
      if (e.reason === 'server') assert.ok(text.includes(`(HTTP ${e.status ?? '—'})`), `${name}: ${text}`);
      if (e.reason === 'network') assert.ok(text.includes('could not be reached'), `${name}: ${text}`);
      assert.equal(await page.locator('#installer-install').isDisabled(), true, name);
    }
  },
  async folder(page, e, name) {
    assert.equal(await page.inputValue('#installer-dir'), e.dir, name);
    const text = await cardText(page);
    if (e.freeBytes === null) assert.doesNotMatch(text, /free/, `${name}: ${text}`);
    else assert.match(text, /Needs 0\.0 MB · [0-9.]+ [MG]B free/, `${name}: ${text}`);
  },
  async progress(page, e, name) {
    const bar = page.locator('[role="progressbar"]');
    assert.equal(await bar.getAttribute('aria-valuenow'), String(Math.round(e.pct)), name);
    const label = (await page.locator('#installer-progress').innerText()).replace(/\s+/g, ' ');
    assert.match(label, PHASE_LABELS[e.phase], `${name}: ${label}`);
    if (e.version !== undefined) assert.ok(label.includes(`Downloading Marovane ${e.version}`), `${name}: ${label}`);
    if (e.downloaded !== undefined) assert.match(await bar.getAttribute('aria-valuetext') ?? '', / of /, name);
    else if (e.phase === 'download') assert.ok(label.includes('Connecting to the Marovane server…'), `${name}: ${label}`);
  },
  async installed(page, e, name) {
    const text = await cardText(page);
    assert.ok(text.startsWith(`Marovane installed Version ${e.version}`) && text.includes(e.dir), `${name}: ${text}`);
  },
  async failed(page, e, name) {
    const alert = (await page.locator('#installer-error').innerText()).replace(/\s+/g, ' ');
    assert.ok(alert.includes(FAILURE_TITLES[e.reason]), `${name}: ${alert}`);
    if (e.detail) assert.ok(alert.includes(`Details: ${e.detail}`), `${name}: ${alert}`);
  },
};

// The journeys need 1 byte, so that any free space the folder events give shows in the help line
// and leaves Install enabled.
test('an install of the newest release: checks, folder answers, progress, cancel, launch and close', async () => {
  const install = message('install');
  const j = await journey({ ...FIRST_INSTALL, dir: message('disk-space').dir, requiredBytes: 1 });
  await j.posts('preflight');
  for (const name of ['preflight-failed', 'preflight-failed-server']) {
    await j.feed(name);
    await j.posts();
    await j.page.click('#installer-check-again');
    await j.posts('preflight');
  }
  await j.feed('preflight-ok');
  await j.posts('disk-space');
  await j.feed('folder-no-space-known');
  await j.feed('folder');
  if (!install.dock) await j.page.click('#installer-dock');
  await j.page.click('#installer-install');
  await j.posts('install');
  for (const name of ['download-pending', 'download-started', 'download-progress']) await j.feed(name);
  await j.page.click('#installer-cancel');
  await j.posts('cancel');
  for (const name of ['verify', 'install', 'shortcuts', 'installed']) await j.feed(name);
  await j.posts();
  await j.click('#installer-launch');
  await j.posts('launch');
  await j.page.click('#installer-close');
  await j.posts('close');
  await j.close();
});

test('an install of an older release: each failure, Retry and Back ask for what the files say', async () => {
  const j = await journey({ ...FIRST_INSTALL, dir: message('disk-space').dir, requiredBytes: 1, requestedVersion: message('install-version').version });
  await j.posts('preflight');
  await j.feed('preflight-ok');
  await j.posts('disk-space');
  await j.feed('folder');
  await j.page.click('#installer-install');
  await j.posts('install-version');
  for (const name of ['failed-download', 'failed-install']) {
    await j.feed(name);
    await j.click('#installer-retry');
    await j.posts('install-version');
  }
  await j.feed('failed-cancelled');
  await j.click('#installer-back');
  await j.posts();
  await j.click('#installer-install');
  await j.posts('install-version');
  await j.feed('failed-disk');
  await j.click('#installer-back');
  await j.posts('disk-space');
  await j.close();
});

test('an update installs the folder alone at once', async () => {
  const { dir } = message('install-update');
  const j = await journey({ ...FIRST_INSTALL, mode: 'update', dir, installed: { version: '1.4.2', dir }, update: { from: '1.4.2', to: '1.5.13' } });
  await j.posts('install-update');
  await j.feed('failed-download');
  await j.click('#installer-retry');
  await j.posts('install-update');
  await j.close();
});

test('the folder chooser of the other platform asks with the folder shown', async () => {
  const j = await journey({ ...FIRST_INSTALL, platform: 'windows', dir: message('choose-folder').dir });
  await j.posts('preflight');
  await j.page.click('#installer-choose-folder');
  await j.posts('choose-folder');
  await j.close();
});

test('every event file was fed and every message file produced', () => {
  assert.deepEqual([...events.keys()].filter((name) => !fed.has(name)), [], 'event files no journey feeds');
  assert.deepEqual([...messages.keys()].filter((name) => !produced.has(name)), [], 'message files no journey produces');
});
