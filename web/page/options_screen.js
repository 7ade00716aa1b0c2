// @ts-check
// The options screen: where Marovane goes, what is added, which release, and Install.
import { button, card, defined, row, status, stepLine } from './configs.js';
import { targetVersion } from './state.js';
import { TEXTS, bytes, fill, releaseDate, resolve } from './texts.js';
import { isFiniteNumber } from './values.js';

/**
 * @typedef {import('./state.js').State} State
 * @typedef {import('./launch.js').Launch} Launch
 */

/** @param {State} state */
function localeSwitch(state) {
  return {
    component: 'mv-segment',
    props: {
      id: 'installer-locale',
      ariaMessage: TEXTS.language,
      items: [
        { id: 'ru', label: 'RU' },
        { id: 'en', label: 'EN' },
      ],
      selectedId: state.locale,
    },
  };
}

/**
 * The release chooser, when more than one release is offered.
 * @param {State} state
 */
function versionChooser(state) {
  if (state.releases.length <= 1) return null;
  const options = state.releases.map((release) => {
    if (release.newest) {
      return { value: release.version, label: resolve(fill(TEXTS.newest, release), state.locale) };
    }
    const date = releaseDate(release.published_at, state.locale);
    const label = date ? release.version + ' — ' + date : release.version;
    return { value: release.version, label };
  });
  return {
    component: 'mv-select',
    props: {
      id: 'installer-version',
      name: 'version',
      ariaLabel: TEXTS.version,
      value: state.chosenVersion || state.releases[0].version,
      options,
    },
  };
}

/**
 * @param {State} state
 * @param {string} id
 * @param {'desktopShortcut' | 'startMenu' | 'dock'} name
 * @param {any} message
 */
function switchConfig(state, id, name, message) {
  const on = state.options[name];
  return {
    component: 'mv-switch',
    state: on ? 'on' : 'off',
    props: { id, name, message, checked: on },
  };
}

/**
 * The release check as the options screen shows it: pending, failed, or nothing. Both are the
 * same one-line status, so the card keeps its height.
 * @param {State} state
 */
function preflightNotice(state) {
  if (state.mode !== 'install') return null;
  if (state.busy) {
    return status(TEXTS.checkingServer, '', 'loader-circle', 'info', 'installer-preflight');
  }
  if (state.preflightFailure) {
    const id = 'installer-preflight-error';
    return status(state.preflightFailure, '', 'triangle-alert', 'danger', id);
  }
  return null;
}

/**
 * The line under the folder: not enough space, or how much is needed (and free, when known).
 * @param {State} state
 * @returns {{short: boolean, error?: string, help?: string}}
 */
function spaceLine(state) {
  const known = isFiniteNumber(state.freeBytes);
  const short = known && state.requiredBytes > 0 && state.freeBytes < state.requiredBytes;
  const required = bytes(state.requiredBytes, state.locale);
  const free = bytes(state.freeBytes, state.locale);
  if (short) {
    return { short, error: resolve(fill(TEXTS.notEnoughSpace, { required, free }), state.locale) };
  }
  if (state.requiredBytes <= 0) return { short };
  const help = known
    ? fill(TEXTS.needsWithFree, { required, free })
    : fill(TEXTS.needs, { required });
  return { short, help: resolve(help, state.locale) };
}

/**
 * What replaces an installed copy, when there is one.
 * @param {State} state
 * @param {Record<string, any>} installed
 */
function updatingStatus(state, installed) {
  const target = targetVersion(state);
  const version = installed.version;
  const installedVersion = version !== undefined && version !== null ? String(version) : '';
  return status(
    fill(TEXTS.installedHere, { version: installedVersion }),
    target ? fill(TEXTS.replacedBy, { target }) : TEXTS.replacedByNew,
    'refresh-cw',
  );
}

/**
 * @param {State} state
 * @param {Launch} launch
 */
export function optionsScreen(state, launch) {
  const { isMac, installed } = launch;
  const updating = installed !== null;
  const space = spaceLine(state);

  const field = {
    component: 'mv-field',
    props: defined({
      label: isMac ? TEXTS.location : TEXTS.installationFolder,
      control: {
        component: 'mv-input',
        props: { id: 'installer-dir', name: 'dir', value: state.dir, readonly: true },
      },
      error: space.error,
      description: space.help,
    }),
  };

  const switches = {
    component: 'mv-card',
    props: { framed: false, layout: 'stack' },
    children: isMac
      ? [switchConfig(state, 'installer-dock', 'dock', TEXTS.addToDock)]
      : [
          switchConfig(state, 'installer-desktop-shortcut', 'desktopShortcut', TEXTS.desktopIcon),
          switchConfig(state, 'installer-start-menu', 'startMenu', TEXTS.startMenu),
        ],
  };

  const blocked = space.short || state.dir === '' || state.busy || state.preflightFailure !== null;
  const checkAgain =
    state.mode === 'install' && !state.busy && state.preflightFailure
      ? button('check-again', TEXTS.tryAgain, 'refresh-cw', 'secondary')
      : null;

  return card('package', TEXTS.optionsTitle, stepLine(state), [
    updating ? updatingStatus(state, installed) : null,
    preflightNotice(state),
    field,
    !isMac && !updating
      ? row([button('choose-folder', TEXTS.changeFolder, 'folder-open', 'secondary')])
      : null,
    // The language switch shares the row of the switches, so it never adds a line.
    row([switches, localeSwitch(state)]),
    row([
      versionChooser(state),
      checkAgain,
      button('close', TEXTS.cancel, 'x', 'secondary'),
      button('install', updating ? TEXTS.update : TEXTS.install, 'download', 'primary', {
        disabled: blocked,
      }),
    ]),
  ]);
}
