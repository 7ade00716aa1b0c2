// @ts-check
// The state as the card's config: the options screen (options_screen.js), the install screen
// with its progress, the done screen and the failed screen.
import { button, card, defined, row, status, stepLine } from './configs.js';
import { optionsScreen } from './options_screen.js';
import {
  TEXTS,
  amountOfTotal,
  bytes,
  failureOutcome,
  failureTitle,
  fill,
  phaseLabel,
  resolve,
} from './texts.js';

/**
 * @typedef {import('./state.js').State} State
 * @typedef {import('./launch.js').Launch} Launch
 * @typedef {import('./protocol.js').Failure} Failure
 */

/** Failures that the user settles on the options screen rather than by trying again. */
const GOES_BACK = ['cancelled', 'disk', 'installerLocation'];

/**
 * The line under the progress bar while the package downloads: how much of how much, the speed
 * and the time left.
 * @param {State} state
 */
function downloadLine(state) {
  const { downloaded, total, rate, locale } = state;
  if (downloaded === null) return TEXTS.connecting;
  const received =
    total !== null
      ? fill(TEXTS.received, { downloaded: bytes(downloaded, locale), total: bytes(total, locale) })
      : null;
  /** @type {string[]} */
  const parts = [received ? resolve(received, locale) : bytes(downloaded, locale)];
  if (rate > 0) {
    parts.push(resolve(fill(TEXTS.rate, { rate: bytes(rate, locale) }), locale));
    if (total !== null && total > downloaded) {
      const seconds = (total - downloaded) / rate;
      parts.push(
        resolve(
          seconds < 60
            ? TEXTS.underAMinuteLeft
            : fill(TEXTS.minutesLeft, { minutes: Math.ceil(seconds / 60) }),
          locale,
        ),
      );
    }
  }
  return parts.join(' · ');
}

/**
 * The progress bar's value as a person says it while the package downloads; undefined (the bar
 * then says its percentage) before the first count, without a total, and in the later phases.
 * @param {State} state
 */
function progressValueText(state) {
  if (state.phase !== 'download' || state.downloaded === null || state.total === null) {
    return undefined;
  }
  return amountOfTotal(state.downloaded, state.total);
}

/**
 * @param {State} state
 * @param {Launch} launch
 */
function installScreen(state, launch) {
  const update = state.mode === 'update';
  const pct = Math.round(state.pct);
  /** @type {import('./texts.js').Text | string | undefined} */
  let body = stepLine(state);
  if (update && launch.update) {
    body = String(launch.update.from ?? '') + ' → ' + String(launch.update.to ?? '');
  }
  return card(
    update ? 'refresh-cw' : 'download',
    update ? TEXTS.updatingTitle : TEXTS.installingTitle,
    body,
    [
      {
        component: 'mv-progress',
        state: 'running',
        props: defined({
          id: 'installer-progress',
          label: phaseLabel(state.phase, launch.isMac, state.version),
          value: pct,
          max: 100,
          valueText: progressValueText(state),
          description: state.phase === 'download' ? downloadLine(state) : pct + ' %',
        }),
      },
      update
        ? status(TEXTS.dataStays, TEXTS.restoredIfFails, 'shield-check')
        : status(TEXTS.onlyVerified, TEXTS.checkedFirst, 'shield-check'),
      // Cancel can act only while the package downloads; later it stays in place, disabled.
      row([
        button('cancel', TEXTS.cancel, 'x', 'secondary', { disabled: state.phase !== 'download' }),
      ]),
    ],
  );
}

/** @param {State} state */
function doneScreen(state) {
  return card(
    'circle-check',
    state.mode === 'update' ? TEXTS.updatedTitle : TEXTS.installedTitle,
    state.version ? fill(TEXTS.versionLine, { version: state.version }) : undefined,
    [
      status(TEXTS.installedIn, state.installedDir, 'folder-open', 'success'),
      row([
        button('close', TEXTS.close, 'x', 'secondary'),
        button('launch', TEXTS.launch, 'rocket', 'primary'),
      ]),
    ],
  );
}

/**
 * The setup log's path with a copy button.
 * @param {string} log
 */
function logField(log) {
  return {
    component: 'mv-field',
    props: {
      label: TEXTS.setupLog,
      description: TEXTS.sendToSupport,
      control: {
        component: 'mv-input-group',
        variant: 'copy',
        props: {
          id: 'installer-log',
          name: 'log',
          value: log,
          readonly: true,
          actionMessage: TEXTS.copyLogPath,
        },
      },
    },
  };
}

/** @param {State} state */
function failedScreen(state) {
  /** @type {Failure} */
  const failure = state.failure || { reason: 'install', detail: '', code: null, log: '' };
  const update = state.mode === 'update';
  let body = resolve(failureOutcome(failure.reason, update), state.locale);
  if (failure.detail) {
    body += resolve(fill(TEXTS.details, { detail: failure.detail }), state.locale);
  }
  return card(
    'triangle-alert',
    update ? TEXTS.updateNotCompleted : TEXTS.setupNotCompleted,
    undefined,
    [
      {
        component: 'mv-alert',
        variant: 'danger',
        props: {
          id: 'installer-error',
          icon: 'triangle-alert',
          title: failureTitle(failure.reason, failure.code),
          body,
        },
      },
      failure.log ? logField(failure.log) : null,
      row([
        button('close', TEXTS.close, 'x', 'secondary'),
        GOES_BACK.includes(failure.reason)
          ? button('back', TEXTS.back, 'arrow-left', 'primary')
          : button('retry', TEXTS.retry, 'refresh-cw', 'primary'),
      ]),
    ],
  );
}

/**
 * The card's config for the screen the state is on.
 * @param {State} state
 * @param {Launch} launch
 */
export function screenConfig(state, launch) {
  switch (state.screen) {
    case 'install':
      return installScreen(state, launch);
    case 'done':
      return doneScreen(state);
    case 'failed':
      return failedScreen(state);
    default:
      return optionsScreen(state, launch);
  }
}

