// @ts-check
// The page's state, one record, and every change made to it: by each native event and by each
// thing the user does. A change gives back the messages the page sends because of it; drawing and
// sending are the caller's.
import {
  bareMessage,
  chooseFolderMessage,
  diskSpaceMessage,
  installMessage,
  preflightMessage,
} from './protocol.js';
import { preflightFailureText } from './texts.js';

/**
 * @typedef {import('./launch.js').Launch} Launch
 * @typedef {import('./protocol.js').PageEvent} PageEvent
 * @typedef {import('./protocol.js').PageMessage} PageMessage
 * @typedef {import('./protocol.js').Release} Release
 * @typedef {import('./protocol.js').Failure} Failure
 * @typedef {import('./texts.js').Text} Text
 * @typedef {'options' | 'install' | 'done' | 'failed'} Screen
 */

/** How much a new download speed sample weighs against the speed so far. */
const RATE_WEIGHT = 0.28;
/** A gap between two byte counts counts as at least this long, in seconds. */
const SHORTEST_SAMPLE_S = 0.1;

/** @param {Launch} launch */
export function createState(launch) {
  return {
    locale: launch.locale,
    theme: launch.theme,
    /** @type {'install' | 'update'} */
    mode: launch.updateMode ? 'update' : 'install',
    /** @type {Screen} */
    screen: launch.updateMode ? 'install' : 'options',
    /** A release check is awaited (install mode starts with one). */
    busy: !launch.updateMode,
    /** @type {Text | null} */
    preflightFailure: null,
    dir: launch.dir,
    /** @type {number | null} */
    freeBytes: null,
    requiredBytes: launch.requiredBytes,
    options: { desktopShortcut: true, startMenu: true, dock: true },
    phase: 'download',
    pct: 0,
    /** @type {number | null} */
    downloaded: null,
    /** @type {number | null} */
    total: null,
    /** Smoothed download speed in bytes per second, and the last sample's time (ms) and count. */
    rate: 0,
    sampleAt: 0,
    sampleBytes: 0,
    version: '',
    installedDir: '',
    /** @type {Failure | null} */
    failure: null,
    /** @type {Release[]} */
    releases: [],
    /** The chosen older release; empty means the newest. */
    chosenVersion: '',
    requestedVersion: launch.requestedVersion,
  };
}

/** @typedef {ReturnType<typeof createState>} State */

/**
 * The version this install brings: the chosen one, else the newest offered, else empty.
 * @param {State} state
 */
export function targetVersion(state) {
  if (state.chosenVersion) return state.chosenVersion;
  const newest = state.releases.find((r) => r.newest);
  return newest ? newest.version : '';
}

/**
 * The offered releases; the one this installer was downloaded for is chosen when it is older
 * than the newest.
 * @param {State} state
 * @param {Release[]} releases
 */
function acceptReleases(state, releases) {
  state.releases = releases;
  const requested = releases.find((r) => r.version === state.requestedVersion);
  state.chosenVersion = requested && !requested.newest ? requested.version : '';
}

/**
 * @param {State} state
 * @param {Extract<PageEvent, {type: 'progress'}>} event
 * @param {number} now  milliseconds
 */
function applyProgress(state, event, now) {
  if (event.phase !== null) state.phase = event.phase;
  state.pct = event.pct;
  if (event.version) state.version = event.version;
  if (event.total !== null) state.total = event.total;
  if (event.downloaded !== null) {
    // A count that did not grow moves the sample point and leaves the speed as it was.
    if (state.sampleAt > 0 && event.downloaded > state.sampleBytes) {
      const seconds = Math.max(SHORTEST_SAMPLE_S, (now - state.sampleAt) / 1000);
      const sample = (event.downloaded - state.sampleBytes) / seconds;
      state.rate =
        state.rate === 0 ? sample : state.rate * (1 - RATE_WEIGHT) + sample * RATE_WEIGHT;
    }
    state.sampleAt = now;
    state.sampleBytes = event.downloaded;
    state.downloaded = event.downloaded;
  }
}

/**
 * One native event.
 * @param {State} state
 * @param {PageEvent} event
 * @param {number} now  milliseconds
 * @returns {PageMessage[]}
 */
export function applyEvent(state, event, now) {
  switch (event.type) {
    case 'preflight':
      state.busy = false;
      if (event.ok === true) {
        state.preflightFailure = null;
        state.screen = 'options';
        acceptReleases(state, event.releases);
        return [diskSpaceMessage(state.dir)];
      }
      state.preflightFailure = preflightFailureText(event.reason, event.status);
      return [];
    case 'folder':
      if (event.dir) state.dir = event.dir;
      state.freeBytes = event.freeBytes;
      return [];
    case 'progress':
      // Progress means an install runs: a page loaded anew during one (its content process
      // ended) is told so, and follows it from here.
      state.screen = 'install';
      applyProgress(state, event, now);
      return [];
    case 'installed':
      state.screen = 'done';
      state.installedDir = event.dir || state.dir;
      if (event.version) state.version = event.version;
      return [];
    case 'failed':
      state.screen = 'failed';
      state.failure = event.failure;
      return [];
    default:
      return [];
  }
}

/**
 * What the page asks as soon as it is drawn: an update installs at once; an install first has
 * the releases checked, and holds Install back until the answer.
 * @param {State} state
 * @param {boolean} isMac
 * @returns {PageMessage[]}
 */
export function openingMessages(state, isMac) {
  return state.mode === 'update' ? [requestInstall(state, isMac)] : [preflightMessage()];
}

/**
 * @param {State} state
 * @param {boolean} isMac
 */
function requestInstall(state, isMac) {
  return installMessage({
    updateMode: state.mode === 'update',
    isMac,
    dir: state.dir,
    chosenVersion: state.chosenVersion,
    options: state.options,
  });
}

/**
 * Install or Retry: the install screen from its start, and the request.
 * @param {State} state
 * @param {boolean} isMac
 * @returns {PageMessage[]}
 */
export function startInstall(state, isMac) {
  state.screen = 'install';
  state.phase = 'download';
  state.pct = 0;
  state.downloaded = null;
  state.total = null;
  state.rate = 0;
  state.sampleAt = 0;
  state.sampleBytes = 0;
  state.failure = null;
  return [requestInstall(state, isMac)];
}

/**
 * Ask for the release check again after it failed.
 * @param {State} state
 * @returns {PageMessage[]}
 */
export function checkAgain(state) {
  state.busy = true;
  state.preflightFailure = null;
  return [preflightMessage()];
}

/**
 * From the failed screen back to the options. After a disk failure the free space shown was too
 * small and is stale: it is unknown until the native side measures it again.
 * @param {State} state
 * @returns {PageMessage[] | null}  null when not on the failed screen (nothing changes)
 */
export function backToOptions(state) {
  if (state.screen !== 'failed') return null;
  const disk = state.failure !== null && state.failure.reason === 'disk';
  state.screen = 'options';
  if (!disk) return [];
  state.freeBytes = null;
  return [diskSpaceMessage(state.dir)];
}

/**
 * @param {State} state
 * @returns {PageMessage[]}
 */
export function chooseFolder(state) {
  return [chooseFolderMessage(state.dir)];
}

/**
 * Cancel, Launch or Close: nothing changes here; the native side acts.
 * @param {'cancel' | 'launch' | 'close'} type
 * @returns {PageMessage[]}
 */
export function request(type) {
  return [bareMessage(type)];
}

/** The switches by their element's id. */
/** @type {Map<unknown, 'desktopShortcut' | 'startMenu' | 'dock'>} */
const OPTION_OF = new Map([
  ['installer-desktop-shortcut', 'desktopShortcut'],
  ['installer-start-menu', 'startMenu'],
  ['installer-dock', 'dock'],
]);

/**
 * A switch turned; an id of no switch changes nothing.
 * @param {State} state
 * @param {unknown} id
 * @param {boolean} checked
 */
export function setOption(state, id, checked) {
  const name = OPTION_OF.get(id);
  if (name) state.options[name] = checked;
}

/**
 * A release picked in the chooser; the newest is no choice. False when no release has the value.
 * @param {State} state
 * @param {unknown} version
 */
export function chooseVersion(state, version) {
  const release = state.releases.find((r) => r.version === version);
  if (!release) return false;
  state.chosenVersion = release.newest ? '' : release.version;
  return true;
}

/**
 * The language switched; false for anything but 'ru' or 'en'.
 * @param {State} state
 * @param {unknown} locale
 */
export function setLocale(state, locale) {
  if (locale !== 'ru' && locale !== 'en') return false;
  state.locale = locale;
  return true;
}
