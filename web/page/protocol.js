// @ts-check
// The page's side of the protocol with the native side. What is sent: one JSON text per message
// through window.ipc.postMessage, members in the order written here. What is received: one object
// per event through window.marovaneInstallerEvent, read here into a typed event with every missing
// or malformed member replaced by its default, so nothing past this file checks a member again.
import { isFiniteNumber, isText } from './values.js';

/** The phases a progress event may name; any other keeps the phase shown. */
export const PHASES = ['download', 'verify', 'install', 'shortcuts', 'restart'];

/** A version the chooser offers: two to four groups of digits. */
const RELEASE_VERSION = /^[0-9]+(\.[0-9]+){1,3}$/;

// ---------------------------------------------------------------------------------------------
// What is sent.

/** @typedef {{type: string} & Record<string, unknown>} PageMessage */

/** @returns {PageMessage} */
export function preflightMessage() {
  return { type: 'preflight' };
}

/**
 * @param {string} dir
 * @returns {PageMessage}
 */
export function diskSpaceMessage(dir) {
  return { type: 'diskSpace', dir };
}

/**
 * @param {string} dir
 * @returns {PageMessage}
 */
export function chooseFolderMessage(dir) {
  return { type: 'chooseFolder', dir };
}

/**
 * The install request: in update mode the folder alone; else the folder, the switches of this
 * platform (the other platform's are false) and the version only when an older one is chosen.
 * @param {{updateMode: boolean, isMac: boolean, dir: string, chosenVersion: string,
 *          options: {desktopShortcut: boolean, startMenu: boolean, dock: boolean}}} request
 * @returns {PageMessage}
 */
export function installMessage(request) {
  if (request.updateMode) return { type: 'install', dir: request.dir };
  const { isMac, options } = request;
  /** @type {PageMessage} */
  const message = {
    type: 'install',
    dir: request.dir,
    desktopShortcut: !isMac && options.desktopShortcut,
    startMenu: !isMac && options.startMenu,
    dock: isMac && options.dock,
  };
  if (request.chosenVersion) message.version = request.chosenVersion;
  return message;
}

/**
 * A message without members: cancel, launch or close.
 * @param {'cancel' | 'launch' | 'close'} type
 * @returns {PageMessage}
 */
export function bareMessage(type) {
  return { type };
}

/**
 * Posts one message; a page opened outside the installer has no channel and sends nothing.
 * @param {PageMessage} message
 */
export function send(message) {
  const channel = /** @type {any} */ (window).ipc;
  if (!channel || typeof channel.postMessage !== 'function') return;
  channel.postMessage(JSON.stringify(message));
}

// ---------------------------------------------------------------------------------------------
// What is received.

/**
 * @typedef {{version: string, published_at: unknown, newest: boolean}} Release
 * @typedef {{reason: string, detail: string, code: number | string | null, log: string}} Failure
 * @typedef {{type: 'preflight', ok: true, releases: Release[]}
 *   | {type: 'preflight', ok: false, reason: unknown, status: string | null}
 *   | {type: 'folder', dir: string, freeBytes: number | null}
 *   | {type: 'progress', phase: string | null, pct: number, version: string,
 *      total: number | null, downloaded: number | null}
 *   | {type: 'installed', dir: string, version: string}
 *   | {type: 'failed', failure: Failure}
 *   | {type: 'unknown'}} PageEvent
 */

/**
 * The releases of a successful preflight that the page can offer, in the server's order.
 * @param {unknown} items
 * @returns {Release[]}
 */
function readReleases(items) {
  /** @type {Release[]} */
  const kept = [];
  if (!Array.isArray(items)) return kept;
  for (const item of items) {
    if (!item || typeof item !== 'object') continue;
    if (typeof item.version !== 'string' || !RELEASE_VERSION.test(item.version)) continue;
    const { version, published_at } = item;
    kept.push({ version, published_at, newest: item.newest === true });
  }
  return kept;
}

/**
 * An event as the page uses it, or null for anything that is not an object. A type the page does
 * not know reads as {type: 'unknown'}: it changes nothing but is still an event.
 * @param {unknown} raw
 * @returns {PageEvent | null}
 */
export function readEvent(raw) {
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return null;
  const e = /** @type {Record<string, any>} */ (raw);
  switch (e.type) {
    case 'preflight':
      if (e.ok === true) return { type: 'preflight', ok: true, releases: readReleases(e.releases) };
      return {
        type: 'preflight',
        ok: false,
        reason: e.reason,
        status: isFiniteNumber(e.status) || isText(e.status) ? String(e.status) : null,
      };
    case 'folder':
      return {
        type: 'folder',
        dir: isText(e.dir) ? e.dir : '',
        freeBytes: isFiniteNumber(e.freeBytes) ? e.freeBytes : null,
      };
    case 'progress':
      return {
        type: 'progress',
        phase: PHASES.includes(e.phase) ? e.phase : null,
        pct: Math.min(100, Math.max(0, isFiniteNumber(e.pct) ? e.pct : 0)),
        version: isText(e.version) ? e.version : '',
        total: isFiniteNumber(e.total) && e.total > 0 ? e.total : null,
        downloaded: isFiniteNumber(e.downloaded) && e.downloaded >= 0 ? e.downloaded : null,
      };
    case 'installed':
      return {
        type: 'installed',
        dir: isText(e.dir) ? e.dir : '',
        version: isText(e.version) ? e.version : '',
      };
    case 'failed':
      return {
        type: 'failed',
        failure: {
          reason: isText(e.reason) ? e.reason : 'install',
          detail: typeof e.detail === 'string' ? e.detail : '',
          code: isFiniteNumber(e.code) || isText(e.code) ? e.code : null,
          log: typeof e.log === 'string' ? e.log : '',
        },
      };
    default:
      return { type: 'unknown' };
  }
}

/**
 * Defines window.marovaneInstallerEvent, through which the native side hands over each event.
 * @param {(event: PageEvent) => void} handler
 */
export function listen(handler) {
  /** @type {any} */ (window).marovaneInstallerEvent = (/** @type {unknown} */ raw) => {
    const event = readEvent(raw);
    if (event) handler(event);
  };
}
