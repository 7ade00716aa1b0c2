// @ts-check
// What the page reads once at start: the launch context the native side sets before any page
// script runs (window.MAROVANE_INSTALLER; missing or not an object, it counts as empty), the web
// view's language and the system's colour scheme.
import { isFiniteNumber, isText, objectOrNull } from './values.js';

/**
 * @typedef {object} Launch
 * @property {boolean} isMac            the page offers a Dock entry (else a desktop icon, a
 *                                      Start-menu entry and a folder chooser)
 * @property {boolean} updateMode       this run updates: it installs at once, without options
 * @property {Record<string, any> | null} installed  the installed copy {version, dir}, if any
 * @property {Record<string, any> | null} update     the update {from, to}, if any
 * @property {'en' | 'ru'} locale
 * @property {'light' | 'dark'} theme
 * @property {string} dir               the proposed folder
 * @property {number} requiredBytes     the free space an install needs, 0 when not given
 * @property {string} requestedVersion  the release this installer was downloaded for, or empty
 */

/**
 * @param {Window & Record<string, any>} win
 * @returns {Launch}
 */
export function readLaunch(win) {
  const context = objectOrNull(win.MAROVANE_INSTALLER) || {};
  const installed = objectOrNull(context.installed);
  let language = isText(context.locale) ? context.locale : '';
  if (!language) language = isText(win.navigator.language) ? win.navigator.language : 'en';
  const light =
    typeof win.matchMedia === 'function' &&
    win.matchMedia('(prefers-color-scheme: light)').matches;
  return {
    isMac: context.platform === 'macos',
    updateMode: context.mode === 'update',
    installed,
    update: objectOrNull(context.update),
    locale: language.toLowerCase().startsWith('ru') ? 'ru' : 'en',
    theme: light ? 'light' : 'dark',
    dir:
      installed && isText(installed.dir) ? installed.dir : isText(context.dir) ? context.dir : '',
    requiredBytes: isFiniteNumber(context.requiredBytes) ? context.requiredBytes : 0,
    requestedVersion:
      typeof context.requestedVersion === 'string' ? context.requestedVersion : '',
  };
}
