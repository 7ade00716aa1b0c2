// @ts-check
// Every text the page shows, in English and Russian, and the number and date formats of the two
// languages. A text is {en, ru}: the runtime shows it in the current language, except where the
// page resolves it itself (resolve) to join it into a longer line.
import { isFiniteNumber } from './values.js';

/** @typedef {{en: string, ru: string}} Text */
/** @typedef {'en' | 'ru'} Locale */

/**
 * @param {string} en
 * @param {string} ru
 * @returns {Text}
 */
export function tr(en, ru) {
  return { en, ru };
}

/**
 * Fills {name} placeholders in both languages; an unknown name stays as it is.
 * @param {Text} text
 * @param {Record<string, unknown>} values
 * @returns {Text}
 */
export function fill(text, values) {
  /** @param {string} s */
  const one = (s) =>
    s.replace(/\{(\w+)\}/g, (whole, name) => (name in values ? String(values[name]) : whole));
  return { en: one(text.en), ru: one(text.ru) };
}

/**
 * The text of one language.
 * @param {Text} text
 * @param {string} locale
 */
export function resolve(text, locale) {
  return locale === 'ru' ? text.ru : text.en;
}

const MIB = 1024 * 1024;
const GIB = 1024 * MIB;

/**
 * A size in GB from 1024³ bytes on, else in MB, with one decimal (a comma in Russian); anything
 * but a number reads 0, and nothing reads below 0.
 * @param {unknown} value
 * @param {string} locale
 */
export function bytes(value, locale) {
  const n = isFiniteNumber(value) ? Math.max(0, value) : 0;
  const big = n >= GIB;
  let digits = (n / (big ? GIB : MIB)).toFixed(1);
  if (locale === 'ru') digits = digits.replace('.', ',');
  return digits + ' ' + resolve(big ? tr('GB', 'ГБ') : tr('MB', 'МБ'), locale);
}

/**
 * The amount received of the total, both in the total's unit, as a person says it ("12 of 33
 * MB", "0.4 of 1.5 GB"): whole megabytes, or gigabytes with one decimal.
 * @param {number} downloaded
 * @param {number} total
 * @returns {Text}
 */
export function amountOfTotal(downloaded, total) {
  const big = total >= GIB;
  /**
   * @param {number} n
   * @param {string} point
   */
  const amount = (n, point) => (n / (big ? GIB : MIB)).toFixed(big ? 1 : 0).replace('.', point);
  return {
    en: amount(downloaded, '.') + ' of ' + amount(total, '.') + (big ? ' GB' : ' MB'),
    ru: amount(downloaded, ',') + ' из ' + amount(total, ',') + (big ? ' ГБ' : ' МБ'),
  };
}

/**
 * A release's date in the local form of the language, or empty when it is not a valid date.
 * @param {unknown} value
 * @param {string} locale
 */
export function releaseDate(value, locale) {
  if (typeof value !== 'string' || value === '') return '';
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleDateString(locale === 'ru' ? 'ru-RU' : 'en-GB');
}

export const TEXTS = Object.freeze({
  step: tr('Step {n} of {count}', 'Шаг {n} из {count}'),
  language: tr('Language', 'Язык'),
  cancel: tr('Cancel', 'Отмена'),
  close: tr('Close', 'Закрыть'),

  // The options screen.
  optionsTitle: tr('Installation options', 'Параметры установки'),
  location: tr('Location', 'Расположение'),
  installationFolder: tr('Installation folder', 'Папка установки'),
  notEnoughSpace: tr(
    'Not enough free space: {required} needed, {free} free. Choose another folder.',
    'Недостаточно места: нужно {required}, свободно {free}. Выберите другую папку.',
  ),
  needsWithFree: tr('Needs {required} · {free} free', 'Нужно {required} · свободно {free}'),
  needs: tr('Needs {required}', 'Нужно {required}'),
  installedHere: tr('Marovane {version} is installed here', 'Marovane {version} уже установлен'),
  replacedBy: tr(
    'It will be replaced by Marovane {target}. Accounts, settings and the license stay on this computer.',
    'Он будет заменён на Marovane {target}. Аккаунты, настройки и лицензия останутся на этом компьютере.',
  ),
  replacedByNew: tr(
    'It will be replaced by the new version. Accounts, settings and the license stay on this computer.',
    'Он будет заменён новой версией. Аккаунты, настройки и лицензия останутся на этом компьютере.',
  ),
  changeFolder: tr('Change folder…', 'Изменить папку…'),
  addToDock: tr('Add Marovane to the Dock', 'Добавить Marovane в Dock'),
  desktopIcon: tr('Create a desktop icon', 'Создать значок на рабочем столе'),
  startMenu: tr('Add to the Start menu', 'Добавить в меню «Пуск»'),
  version: tr('Version', 'Версия'),
  newest: tr('{version} — newest', '{version} — последняя'),
  checkingServer: tr('Checking the Marovane server…', 'Проверка сервера Marovane…'),
  tryAgain: tr('Try again', 'Повторить'),
  install: tr('Install', 'Установить'),
  update: tr('Update', 'Обновить'),

  // The install screen.
  installingTitle: tr('Installing Marovane', 'Установка Marovane'),
  updatingTitle: tr('Updating Marovane', 'Обновление Marovane'),
  connecting: tr('Connecting to the Marovane server…', 'Подключение к серверу Marovane…'),
  received: tr('{downloaded} of {total}', '{downloaded} из {total}'),
  rate: tr('{rate}/s', '{rate}/с'),
  underAMinuteLeft: tr('less than a minute left', 'осталось меньше минуты'),
  minutesLeft: tr('≈ {minutes} min left', 'осталось ≈ {minutes} мин'),
  dataStays: tr('Your data stays in place', 'Данные остаются на месте'),
  restoredIfFails: tr(
    'If the new version fails to start, the previous version will be restored automatically.',
    'Если новая версия не запустится, предыдущая будет восстановлена автоматически.',
  ),
  onlyVerified: tr('Only verified files are installed', 'Устанавливаются только проверенные файлы'),
  checkedFirst: tr(
    'The package is checked against the signed release before anything is written to the folder.',
    'Пакет сверяется с подписанным выпуском до того, как что-либо записывается в папку.',
  ),

  // The done screen.
  installedTitle: tr('Marovane installed', 'Marovane установлен'),
  updatedTitle: tr('Marovane updated', 'Marovane обновлён'),
  versionLine: tr('Version {version}', 'Версия {version}'),
  installedIn: tr('Installed in', 'Установлен в папку'),
  launch: tr('Launch Marovane', 'Запустить Marovane'),

  // The failed screen.
  setupNotCompleted: tr('Setup not completed', 'Установка не завершена'),
  updateNotCompleted: tr('Update not completed', 'Обновление не завершено'),
  details: tr(' Details: {detail}', ' Подробности: {detail}'),
  setupLog: tr('Setup log', 'Журнал установки'),
  sendToSupport: tr(
    'Send it to support if the problem repeats.',
    'Передайте его в поддержку, если ошибка повторится.',
  ),
  copyLogPath: tr('Copy the log path', 'Скопировать путь к журналу'),
  back: tr('Back to options', 'К параметрам'),
  retry: tr('Retry', 'Повторить'),
});

/**
 * The label of an install phase; {version} of the download is a space and the version when known.
 * @param {string} phase
 * @param {boolean} isMac
 * @param {string} version
 * @returns {Text}
 */
export function phaseLabel(phase, isMac, version) {
  switch (phase) {
    case 'verify':
      return tr('Checking the signature and integrity', 'Проверка подписи и целостности');
    case 'install':
      return tr('Installing files', 'Установка файлов');
    case 'shortcuts':
      return isMac ? tr('Finishing', 'Завершение') : tr('Creating shortcuts', 'Создание ярлыков');
    case 'restart':
      return tr('Starting the new version', 'Запуск новой версии');
    default:
      return fill(tr('Downloading Marovane{version}', 'Загрузка Marovane{version}'), {
        version: version ? ' ' + version : '',
      });
  }
}

/**
 * What a failed release check says, by its reason; {status} is the HTTP status, or "—".
 * @param {unknown} reason
 * @param {string | null} status
 * @returns {Text}
 */
export function preflightFailureText(reason, status) {
  switch (reason) {
    case 'network':
      return tr(
        'The license server could not be reached. Check your internet connection and try again.',
        'Не удалось связаться с сервером лицензий. Проверьте подключение к интернету и повторите.',
      );
    case 'unavailable':
      return tr(
        'no application package is available for download right now; try again later',
        'пакет приложения сейчас недоступен для скачивания; повторите позже',
      );
    case 'rate_limited':
      return tr(
        'too many attempts; wait a few minutes and try again',
        'слишком много попыток; подождите несколько минут и повторите',
      );
    default:
      return fill(
        tr(
          'The license server returned an unexpected answer (HTTP {status}).',
          'Сервер лицензий вернул неожиданный ответ (HTTP {status}).',
        ),
        { status: status === null ? '—' : status },
      );
  }
}

/**
 * The title of the failed screen's alert, by the failure's reason; an unknown reason reads as a
 * failed install, with its code when it has one (0 included).
 * @param {string} reason
 * @param {number | string | null} code
 * @returns {Text}
 */
export function failureTitle(reason, code) {
  switch (reason) {
    case 'download':
      return tr(
        'The application package could not be downloaded or failed verification.',
        'Не удалось скачать пакет приложения или он не прошёл проверку.',
      );
    case 'verify':
      return tr(
        'The application package failed verification.',
        'Пакет приложения не прошёл проверку.',
      );
    case 'disk':
      return tr('Not enough free disk space.', 'Недостаточно свободного места.');
    case 'cancelled':
      return tr('Setup was cancelled.', 'Установка отменена.');
    case 'installerLocation':
      return tr(
        'Move this installer out of the Marovane installation folder, then run it again.',
        'Переместите этот установщик из папки установки Marovane и запустите его снова.',
      );
    case 'verifyInstalled':
      return tr(
        'The installed application did not pass the integrity check.',
        'Установленное приложение не прошло проверку целостности.',
      );
    default: {
      const n = code === null ? '' : String(code);
      return {
        en: 'The Marovane setup did not complete' + (n ? ' (code ' + n + ')' : '') + '.',
        ru: 'Установка Marovane не завершилась' + (n ? ' (код ' + n + ')' : '') + '.',
      };
    }
  }
}

/**
 * What a failure left behind, by its reason.
 * @param {string} reason
 * @param {boolean} updateMode
 * @returns {Text}
 */
export function failureOutcome(reason, updateMode) {
  if (reason === 'installerLocation') return tr('No files were changed.', 'Файлы не изменены.');
  if (reason === 'verifyInstalled') {
    return tr(
      'Check the installation folder and the setup log before trying again.',
      'Проверьте папку установки и журнал перед повторной попыткой.',
    );
  }
  return updateMode
    ? tr('The previous version was kept.', 'Предыдущая версия сохранена.')
    : tr('Nothing was installed.', 'Ничего не установлено.');
}

/**
 * What the live region says when the install enters a phase.
 * @param {string} phase
 * @param {boolean} isMac
 * @param {boolean} addsToDock  this run adds Marovane to the Dock
 * @returns {Text}
 */
export function phaseAnnouncement(phase, isMac, addsToDock) {
  switch (phase) {
    case 'verify':
      return tr('Checking…', 'Проверка…');
    case 'install':
      return tr('Installing…', 'Установка…');
    case 'shortcuts':
      if (!isMac) return tr('Creating shortcuts…', 'Создание ярлыков…');
      return addsToDock
        ? tr('Adding to the Dock…', 'Добавление в Dock…')
        : tr('Finishing…', 'Завершение…');
    case 'restart':
      return tr('Starting the new version…', 'Запуск новой версии…');
    default:
      return tr('Downloading…', 'Загрузка…');
  }
}

/**
 * What the live region says when a run ends.
 * @param {boolean} succeeded
 * @param {boolean} updateMode
 * @returns {Text}
 */
export function outcomeAnnouncement(succeeded, updateMode) {
  if (succeeded) {
    return updateMode
      ? tr('Marovane updated.', 'Marovane обновлён.')
      : tr('Marovane installed.', 'Marovane установлен.');
  }
  return updateMode
    ? tr('Update not completed.', 'Обновление не завершено.')
    : tr('Setup not completed.', 'Установка не завершена.');
}
