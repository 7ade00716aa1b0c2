// @ts-check
// The installer page: one card in a fixed window, drawn with the design-system runtime
// (window.MarovaneUI). The page touches nothing itself: it sends JSON messages to the native side
// through window.ipc.postMessage and redraws from the events the native side hands to
// window.marovaneInstallerEvent.
(function () {
  'use strict';

  /** @type {any} */
  const win = window;
  const UI = win.MarovaneUI;

  // ---------------------------------------------------------------------------------------------
  // Launch context and page state.

  /** @type {Record<string, any>} */
  const context =
    win.MAROVANE_INSTALLER && typeof win.MAROVANE_INSTALLER === 'object'
      ? win.MAROVANE_INSTALLER
      : {};
  const isMac = context.platform === 'macos';
  /** @type {Record<string, any> | null} */
  const installed =
    context.installed && typeof context.installed === 'object' ? context.installed : null;
  /** @type {Record<string, any> | null} */
  const updateInfo = context.update && typeof context.update === 'object' ? context.update : null;

  const ICONS = [
    'shield-check',
    'x',
    'arrow-left',
    'loader-circle',
    'package',
    'folder-open',
    'download',
    'refresh-cw',
    'triangle-alert',
    'circle-check',
    'rocket',
    'copy',
  ];

  const PHASES = ['download', 'verify', 'install', 'shortcuts', 'restart'];
  const RELEASE_VERSION = /^[0-9]+(\.[0-9]+){1,3}$/;
  const DRAW_INTERVAL_MS = 200;
  // A pointer press this soon after a new screen appears is the second half of a double click
  // meant for the previous screen's button, which sat where a button of this screen now sits.
  const FRESH_SCREEN_MS = 400;

  /** @param {unknown} value */
  function isText(value) {
    return typeof value === 'string' && value !== '';
  }

  /** @param {unknown} value */
  function isFiniteNumber(value) {
    return typeof value === 'number' && Number.isFinite(value);
  }

  function initialLocale() {
    let wanted = isText(context.locale) ? context.locale : '';
    if (!wanted) wanted = isText(navigator.language) ? navigator.language : 'en';
    return wanted.toLowerCase().startsWith('ru') ? 'ru' : 'en';
  }

  function initialTheme() {
    const light =
      typeof win.matchMedia === 'function' &&
      win.matchMedia('(prefers-color-scheme: light)').matches;
    return light ? 'light' : 'dark';
  }

  const updateMode = context.mode === 'update';

  /**
   * @typedef {{version: string, published_at: unknown, newest: boolean}} Release
   * @typedef {{reason: string, detail: string, code: number | string | null, log: string}} Failure
   */
  const state = {
    locale: initialLocale(),
    theme: initialTheme(),
    mode: updateMode ? 'update' : 'install',
    screen: updateMode ? 'install' : 'options',
    busy: !updateMode,
    /** @type {{en: string, ru: string} | null} */
    preflightFailure: null,
    dir:
      installed && isText(installed.dir)
        ? installed.dir
        : isText(context.dir)
          ? context.dir
          : '',
    /** @type {number | null} */
    freeBytes: null,
    requiredBytes: isFiniteNumber(context.requiredBytes) ? context.requiredBytes : 0,
    options: { desktopShortcut: true, startMenu: true, dock: true },
    phase: 'download',
    pct: 0,
    /** @type {number | null} */
    downloaded: null,
    /** @type {number | null} */
    total: null,
    rate: 0,
    sampleAt: 0,
    sampleBytes: 0,
    version: '',
    installedDir: '',
    /** @type {Failure | null} */
    failure: null,
    /** @type {Release[]} */
    releases: [],
    chosenVersion: '',
    requestedVersion:
      typeof context.requestedVersion === 'string' ? context.requestedVersion : '',
  };

  // ---------------------------------------------------------------------------------------------
  // Texts and number formats.

  /**
   * A text in both languages.
   * @param {string} en
   * @param {string} ru
   */
  function tr(en, ru) {
    return { en, ru };
  }

  /**
   * Fills {name} placeholders in both languages.
   * @param {{en: string, ru: string}} text
   * @param {Record<string, unknown>} values
   */
  function fill(text, values) {
    /** @param {string} s */
    const one = (s) =>
      s.replace(/\{(\w+)\}/g, (whole, name) => (name in values ? String(values[name]) : whole));
    return { en: one(text.en), ru: one(text.ru) };
  }

  /**
   * The text of the current language, for the few strings the page resolves itself.
   * @param {{en: string, ru: string}} text
   */
  function here(text) {
    return state.locale === 'ru' ? text.ru : text.en;
  }

  /**
   * A size in GB or MB with one decimal, in the current language.
   * @param {unknown} value
   */
  function bytes(value) {
    const n = isFiniteNumber(value) ? Math.max(0, /** @type {number} */ (value)) : 0;
    const gib = 1024 * 1024 * 1024;
    const big = n >= gib;
    let digits = (n / (big ? gib : 1024 * 1024)).toFixed(1);
    if (state.locale === 'ru') digits = digits.replace('.', ',');
    return digits + ' ' + here(big ? tr('GB', 'ГБ') : tr('MB', 'МБ'));
  }

  function stepLine() {
    if (state.mode === 'update') return undefined;
    const n = state.screen === 'options' ? 1 : 2;
    return fill(tr('Step {n} of {count}', 'Шаг {n} из {count}'), { n, count: 2 });
  }

  /** @param {unknown} value */
  function releaseDate(value) {
    if (typeof value !== 'string' || value === '') return '';
    const date = new Date(value);
    if (Number.isNaN(date.getTime())) return '';
    return date.toLocaleDateString(state.locale === 'ru' ? 'ru-RU' : 'en-GB');
  }

  function targetVersion() {
    if (state.chosenVersion) return state.chosenVersion;
    const newest = state.releases.find((r) => r.newest);
    return newest ? newest.version : '';
  }

  function downloadLine() {
    if (state.downloaded === null) {
      return tr('Connecting to the Marovane server…', 'Подключение к серверу Marovane…');
    }
    const downloaded = state.downloaded;
    const total = state.total;
    /** @type {string[]} */
    const parts = [];
    parts.push(
      total !== null
        ? here(fill(tr('{downloaded} of {total}', '{downloaded} из {total}'), {
            downloaded: bytes(downloaded),
            total: bytes(total),
          }))
        : bytes(downloaded),
    );
    if (state.rate > 0) {
      parts.push(here(fill(tr('{rate}/s', '{rate}/с'), { rate: bytes(state.rate) })));
      if (total !== null && total > downloaded) {
        const seconds = (total - downloaded) / state.rate;
        parts.push(
          seconds < 60
            ? here(tr('less than a minute left', 'осталось меньше минуты'))
            : here(fill(tr('≈ {minutes} min left', 'осталось ≈ {minutes} мин'), {
                minutes: Math.ceil(seconds / 60),
              })),
        );
      }
    }
    return parts.join(' · ');
  }

  /**
   * The progress bar's value as a person would say it while the package downloads: the amount
   * received of the total, in the total's unit ("12 of 33 MB"); undefined (the bar then says its
   * percentage) before the first count, without a total, and in the later phases.
   */
  function progressValueText() {
    if (state.phase !== 'download' || state.downloaded === null || state.total === null) {
      return undefined;
    }
    const gib = 1024 * 1024 * 1024;
    const big = state.total >= gib;
    /**
     * @param {number} n
     * @param {string} point
     */
    const amount = (n, point) =>
      (n / (big ? gib : 1024 * 1024)).toFixed(big ? 1 : 0).replace('.', point);
    const { downloaded, total } = state;
    return {
      en: amount(downloaded, '.') + ' of ' + amount(total, '.') + (big ? ' GB' : ' MB'),
      ru: amount(downloaded, ',') + ' из ' + amount(total, ',') + (big ? ' ГБ' : ' МБ'),
    };
  }

  function phaseLabel() {
    switch (state.phase) {
      case 'verify':
        return tr('Checking the signature and integrity', 'Проверка подписи и целостности');
      case 'install':
        return tr('Installing files', 'Установка файлов');
      case 'shortcuts':
        return isMac ? tr('Finishing', 'Завершение') : tr('Creating shortcuts', 'Создание ярлыков');
      case 'restart':
        return tr('Starting the new version', 'Запуск новой версии');
      default: {
        const version = state.version ? ' ' + state.version : '';
        return fill(tr('Downloading Marovane{version}', 'Загрузка Marovane{version}'), { version });
      }
    }
  }

  /** @param {Record<string, any>} event */
  function preflightFailureText(event) {
    switch (event.reason) {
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
      default: {
        const status =
          isFiniteNumber(event.status) || isText(event.status) ? String(event.status) : '—';
        return fill(
          tr(
            'The license server returned an unexpected answer (HTTP {status}).',
            'Сервер лицензий вернул неожиданный ответ (HTTP {status}).',
          ),
          { status },
        );
      }
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Config helpers. Entries that are undefined, null or false are dropped, so a missing line is
  // left out of a config instead of being passed as an empty value.

  /**
   * @param {Array<any>} list
   */
  function present(list) {
    return list.filter((entry) => entry !== undefined && entry !== null && entry !== false);
  }

  /** @param {Record<string, any>} props */
  function defined(props) {
    /** @type {Record<string, any>} */
    const out = {};
    for (const key of Object.keys(props)) if (props[key] !== undefined) out[key] = props[key];
    return out;
  }

  /**
   * @param {string} icon
   * @param {any} title
   * @param {any} body
   * @param {Array<any>} children
   */
  function card(icon, title, body, children) {
    return {
      component: 'mv-card',
      props: defined({ id: 'installer-card', framed: true, icon, title, body }),
      children: present(children),
    };
  }

  /** @param {Array<any>} children */
  function row(children) {
    return {
      component: 'mv-card',
      props: { framed: false, layout: 'row' },
      children: present(children),
    };
  }

  /**
   * @param {string} action
   * @param {any} text
   * @param {string} icon
   * @param {string} variant
   * @param {Record<string, any>} [extra]
   */
  function button(action, text, icon, variant, extra) {
    return {
      component: 'mv-btn',
      variant,
      props: defined(
        Object.assign({ id: 'installer-' + action, message: text, icon, action }, extra),
      ),
    };
  }

  /**
   * @param {any} message
   * @param {any} description
   * @param {string} icon
   * @param {string} [variant]
   * @param {string} [id]
   */
  function status(message, description, icon, variant, id) {
    return {
      component: 'mv-status',
      variant: variant || 'info',
      props: defined({ id, message, description: description || undefined, icon }),
    };
  }

  // ---------------------------------------------------------------------------------------------
  // Screens.

  function localeSwitch() {
    return {
      component: 'mv-segment',
      props: {
        id: 'installer-locale',
        ariaMessage: tr('Language', 'Язык'),
        items: [
          { id: 'ru', label: 'RU' },
          { id: 'en', label: 'EN' },
        ],
        selectedId: state.locale,
      },
    };
  }

  function versionChooser() {
    if (state.releases.length <= 1) return null;
    const options = state.releases.map((release) => {
      if (release.newest) {
        return {
          value: release.version,
          label: here(fill(tr('{version} — newest', '{version} — последняя'), release)),
        };
      }
      const date = releaseDate(release.published_at);
      return {
        value: release.version,
        label: date ? release.version + ' — ' + date : release.version,
      };
    });
    return {
      component: 'mv-select',
      props: {
        id: 'installer-version',
        name: 'version',
        ariaLabel: tr('Version', 'Версия'),
        value: state.chosenVersion || state.releases[0].version,
        options,
      },
    };
  }

  /**
   * @param {string} id
   * @param {'desktopShortcut' | 'startMenu' | 'dock'} name
   * @param {any} message
   */
  function switchConfig(id, name, message) {
    const on = state.options[name];
    return {
      component: 'mv-switch',
      state: on ? 'on' : 'off',
      props: { id, name, message, checked: on },
    };
  }

  /**
   * The release check as the options screen shows it: pending, failed (with a button to ask
   * again) or nothing.
   */
  function preflightNotice() {
    if (state.mode !== 'install') return null;
    if (state.busy) {
      return status(
        tr('Checking the Marovane server…', 'Проверка сервера Marovane…'),
        '',
        'loader-circle',
        'info',
        'installer-preflight',
      );
    }
    if (state.preflightFailure) {
      // The same one-line status shape as the pending notice, so the card keeps its height.
      const id = 'installer-preflight-error';
      return status(state.preflightFailure, '', 'triangle-alert', 'danger', id);
    }
    return null;
  }

  function optionsScreen() {
    const updating = installed !== null;
    const known = isFiniteNumber(state.freeBytes);
    const short =
      known &&
      state.requiredBytes > 0 &&
      /** @type {number} */ (state.freeBytes) < state.requiredBytes;
    const required = bytes(state.requiredBytes);
    const free = bytes(state.freeBytes);

    /** @type {any} */
    let error;
    /** @type {any} */
    let help;
    if (short) {
      error = here(
        fill(
          tr(
            'Not enough free space: {required} needed, {free} free. Choose another folder.',
            'Недостаточно места: нужно {required}, свободно {free}. Выберите другую папку.',
          ),
          { required: bytes(state.requiredBytes), free: bytes(state.freeBytes) },
        ),
      );
    } else if (state.requiredBytes > 0) {
      help = known
        ? here(
            fill(tr('Needs {required} · {free} free', 'Нужно {required} · свободно {free}'), {
              required,
              free,
            }),
          )
        : here(fill(tr('Needs {required}', 'Нужно {required}'), { required }));
    }

    let updatingStatus = null;
    if (updating) {
      const target = targetVersion();
      const version = installed ? installed.version : undefined;
      const installedVersion = version !== undefined && version !== null ? String(version) : '';
      updatingStatus = status(
        fill(tr('Marovane {version} is installed here', 'Marovane {version} уже установлен'), {
          version: installedVersion,
        }),
        target
          ? fill(
              tr(
                'It will be replaced by Marovane {target}. Accounts, settings and the license stay on this computer.',
                'Он будет заменён на Marovane {target}. Аккаунты, настройки и лицензия останутся на этом компьютере.',
              ),
              { target },
            )
          : tr(
              'It will be replaced by the new version. Accounts, settings and the license stay on this computer.',
              'Он будет заменён новой версией. Аккаунты, настройки и лицензия останутся на этом компьютере.',
            ),
        'refresh-cw',
      );
    }

    const field = {
      component: 'mv-field',
      props: defined({
        label: isMac
          ? tr('Location', 'Расположение')
          : tr('Installation folder', 'Папка установки'),
        control: {
          component: 'mv-input',
          props: { id: 'installer-dir', name: 'dir', value: state.dir, readonly: true },
        },
        error,
        description: help,
      }),
    };

    const switches = {
      component: 'mv-card',
      props: { framed: false, layout: 'stack' },
      children: isMac
        ? [
            switchConfig(
              'installer-dock',
              'dock',
              tr('Add Marovane to the Dock', 'Добавить Marovane в Dock'),
            ),
          ]
        : [
            switchConfig(
              'installer-desktop-shortcut',
              'desktopShortcut',
              tr('Create a desktop icon', 'Создать значок на рабочем столе'),
            ),
            switchConfig(
              'installer-start-menu',
              'startMenu',
              tr('Add to the Start menu', 'Добавить в меню «Пуск»'),
            ),
          ],
    };

    const blocked = short || state.dir === '' || state.busy || state.preflightFailure !== null;
    const retryPreflight =
      state.mode === 'install' && !state.busy && state.preflightFailure
        ? button('check-again', tr('Try again', 'Повторить'), 'refresh-cw', 'secondary')
        : null;

    return card('package', tr('Installation options', 'Параметры установки'), stepLine(), [
      updatingStatus,
      preflightNotice(),
      field,
      !isMac && !updating
        ? row([
            button(
              'choose-folder',
              tr('Change folder…', 'Изменить папку…'),
              'folder-open',
              'secondary',
            ),
          ])
        : null,
      // The language switch shares the row of the switches, so it never adds a line.
      row([switches, localeSwitch()]),
      row([
        versionChooser(),
        retryPreflight,
        button('close', tr('Cancel', 'Отмена'), 'x', 'secondary'),
        button(
          'install',
          updating ? tr('Update', 'Обновить') : tr('Install', 'Установить'),
          'download',
          'primary',
          { disabled: blocked },
        ),
      ]),
    ]);
  }

  function installScreen() {
    const update = state.mode === 'update';
    const pct = Math.round(state.pct);
    const title = update
      ? tr('Updating Marovane', 'Обновление Marovane')
      : tr('Installing Marovane', 'Установка Marovane');
    /** @type {{en: string, ru: string} | string | undefined} */
    let body = stepLine();
    if (update && updateInfo) {
      body = String(updateInfo.from ?? '') + ' → ' + String(updateInfo.to ?? '');
    }
    return card(update ? 'refresh-cw' : 'download', title, body, [
      {
        component: 'mv-progress',
        state: 'running',
        props: defined({
          id: 'installer-progress',
          label: phaseLabel(),
          value: pct,
          max: 100,
          valueText: progressValueText(),
          description: state.phase === 'download' ? downloadLine() : pct + ' %',
        }),
      },
      update
        ? status(
            tr('Your data stays in place', 'Данные остаются на месте'),
            tr(
              'If the new version fails to start, the previous version will be restored automatically.',
              'Если новая версия не запустится, предыдущая будет восстановлена автоматически.',
            ),
            'shield-check',
          )
        : status(
            tr('Only verified files are installed', 'Устанавливаются только проверенные файлы'),
            tr(
              'The package is checked against the signed release before anything is written to the folder.',
              'Пакет сверяется с подписанным выпуском до того, как что-либо записывается в папку.',
            ),
            'shield-check',
          ),
      // Cancel can act only while the package downloads; later it stays in place, disabled.
      row([
        button('cancel', tr('Cancel', 'Отмена'), 'x', 'secondary', {
          disabled: state.phase !== 'download',
        }),
      ]),
    ]);
  }

  function doneScreen() {
    const update = state.mode === 'update';
    return card(
      'circle-check',
      update
        ? tr('Marovane updated', 'Marovane обновлён')
        : tr('Marovane installed', 'Marovane установлен'),
      state.version
        ? fill(tr('Version {version}', 'Версия {version}'), { version: state.version })
        : undefined,
      [
        status(
          tr('Installed in', 'Установлен в папку'),
          state.installedDir,
          'folder-open',
          'success',
        ),
        row([
          button('close', tr('Close', 'Закрыть'), 'x', 'secondary'),
          button('launch', tr('Launch Marovane', 'Запустить Marovane'), 'rocket', 'primary'),
        ]),
      ],
    );
  }

  /** @param {Failure} failure */
  function failureTitle(failure) {
    switch (failure.reason) {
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
        const code = failure.code === null ? '' : String(failure.code);
        return {
          en: 'The Marovane setup did not complete' + (code ? ' (code ' + code + ')' : '') + '.',
          ru: 'Установка Marovane не завершилась' + (code ? ' (код ' + code + ')' : '') + '.',
        };
      }
    }
  }

  /** @param {Failure} failure */
  function failureOutcome(failure) {
    if (failure.reason === 'installerLocation') {
      return tr('No files were changed.', 'Файлы не изменены.');
    }
    if (failure.reason === 'verifyInstalled') {
      return tr(
        'Check the installation folder and the setup log before trying again.',
        'Проверьте папку установки и журнал перед повторной попыткой.',
      );
    }
    return state.mode === 'update'
      ? tr('The previous version was kept.', 'Предыдущая версия сохранена.')
      : tr('Nothing was installed.', 'Ничего не установлено.');
  }

  function failedScreen() {
    /** @type {Failure} */
    const failure = state.failure || { reason: 'install', detail: '', code: null, log: '' };
    const update = state.mode === 'update';
    let body = here(failureOutcome(failure));
    if (failure.detail) {
      const details = tr(' Details: {detail}', ' Подробности: {detail}');
      body += here(fill(details, { detail: failure.detail }));
    }
    const goesBack = ['cancelled', 'disk', 'installerLocation'].includes(failure.reason);
    return card(
      'triangle-alert',
      update
        ? tr('Update not completed', 'Обновление не завершено')
        : tr('Setup not completed', 'Установка не завершена'),
      undefined,
      [
        {
          component: 'mv-alert',
          variant: 'danger',
          props: {
            id: 'installer-error',
            icon: 'triangle-alert',
            title: failureTitle(failure),
            body,
          },
        },
        failure.log
          ? {
              component: 'mv-field',
              props: {
                label: tr('Setup log', 'Журнал установки'),
                description: tr(
                  'Send it to support if the problem repeats.',
                  'Передайте его в поддержку, если ошибка повторится.',
                ),
                control: {
                  component: 'mv-input-group',
                  variant: 'copy',
                  props: {
                    id: 'installer-log',
                    name: 'log',
                    value: failure.log,
                    readonly: true,
                    actionMessage: tr('Copy the log path', 'Скопировать путь к журналу'),
                  },
                },
              },
            }
          : null,
        row([
          button('close', tr('Close', 'Закрыть'), 'x', 'secondary'),
          goesBack
            ? button('back', tr('Back to options', 'К параметрам'), 'arrow-left', 'primary')
            : button('retry', tr('Retry', 'Повторить'), 'refresh-cw', 'primary'),
        ]),
      ],
    );
  }

  function screenConfig() {
    switch (state.screen) {
      case 'install':
        return installScreen();
      case 'done':
        return doneScreen();
      case 'failed':
        return failedScreen();
      default:
        return optionsScreen();
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Shell and drawing. The shell (app with its wallpaper) is mounted once per language; only the
  // card inside it is redrawn.

  const host = /** @type {HTMLElement} */ (document.getElementById('installer'));
  /** @type {any} */
  let shell = null;
  /** @type {any} */
  let cardInstance = null;
  let cardScreen = '';
  let lastDrawAt = -Infinity;
  /** @type {ReturnType<typeof setTimeout> | null} */
  let pendingDraw = null;

  function mountShell() {
    if (cardInstance) {
      cardInstance.destroy();
      cardInstance = null;
      cardScreen = '';
    }
    shell = UI.mount(host, {
      component: 'mv-app',
      props: {
        layout: 'window',
        theme: state.theme,
        locale: state.locale,
        background: 'gallery-ink-wave',
      },
      children: [{ component: 'mv-card', props: { id: 'installer-host', framed: false } }],
    });
  }

  /** When the card now on screen first appeared (a language switch does not count). */
  let screenShownAt = -Infinity;

  /**
   * Where focus goes when a screen appears: the action the user will press next on the done and
   * failed screens, else the screen's title (focusable, outside the tab order).
   */
  function focusTarget() {
    const id =
      state.screen === 'done'
        ? 'installer-launch'
        : state.screen === 'failed'
          ? ['installer-retry', 'installer-back'].find((name) => document.getElementById(name))
          : '';
    return (id && document.getElementById(id)) || document.getElementById('installer-card-title');
  }

  /** @param {boolean} [force] */
  function draw(force) {
    const now = Date.now();
    const sameScreen = cardInstance !== null && cardScreen === state.screen;
    if (!force && sameScreen && state.screen === 'install' && now - lastDrawAt < DRAW_INTERVAL_MS) {
      // One redraw at most, DRAW_INTERVAL_MS after the last one, never earlier.
      if (pendingDraw === null) {
        pendingDraw = setTimeout(
          () => {
            pendingDraw = null;
            draw(true);
          },
          lastDrawAt + DRAW_INTERVAL_MS - now,
        );
      }
      return;
    }
    // This draw shows everything a pending one would have shown.
    if (pendingDraw !== null) {
      clearTimeout(pendingDraw);
      pendingDraw = null;
    }
    lastDrawAt = now;
    const slot = shell.root.querySelector('#installer-host');
    const config = screenConfig();
    const newScreen = cardInstance !== null && cardScreen !== state.screen;
    const hadFocus = slot.contains(document.activeElement);
    if (newScreen) {
      cardInstance.destroy();
      cardInstance = null;
    }
    if (cardInstance) cardInstance.update(config);
    else cardInstance = UI.mount(slot, config);
    cardScreen = state.screen;
    if (newScreen) {
      screenShownAt = now;
      const target = focusTarget();
      if (target) target.focus();
    } else if (hadFocus && !slot.contains(document.activeElement)) {
      // The focused control went away or was disabled (Cancel after the download).
      const title = document.getElementById('installer-card-title');
      if (title) title.focus();
    }
    announce();
  }

  // ---------------------------------------------------------------------------------------------
  // Announcements. One polite live region outside the mounted trees, so redraws and language
  // switches never rebuild it: it speaks when the install moves to another phase and when it
  // ends, in the page's language; the percentage is left to the progress bar.

  const announcer = document.createElement('div');
  announcer.id = 'installer-announcer';
  announcer.className = 'mv-visually-hidden';
  announcer.setAttribute('role', 'status');
  announcer.setAttribute('aria-live', 'polite');
  announcer.setAttribute('aria-atomic', 'true');
  /** The screen and phase last announced, as "screen/phase". */
  let announced = '';

  function phaseAnnouncement() {
    switch (state.phase) {
      case 'verify':
        return tr('Checking…', 'Проверка…');
      case 'install':
        return tr('Installing…', 'Установка…');
      case 'shortcuts':
        if (!isMac) return tr('Creating shortcuts…', 'Создание ярлыков…');
        return state.mode === 'install' && state.options.dock
          ? tr('Adding to the Dock…', 'Добавление в Dock…')
          : tr('Finishing…', 'Завершение…');
      case 'restart':
        return tr('Starting the new version…', 'Запуск новой версии…');
      default:
        return tr('Downloading…', 'Загрузка…');
    }
  }

  function outcomeAnnouncement() {
    const update = state.mode === 'update';
    if (state.screen === 'done') {
      return update
        ? tr('Marovane updated.', 'Marovane обновлён.')
        : tr('Marovane installed.', 'Marovane установлен.');
    }
    return update
      ? tr('Update not completed.', 'Обновление не завершено.')
      : tr('Setup not completed.', 'Установка не завершена.');
  }

  function announce() {
    /** @type {{en: string, ru: string} | null} */
    let text = null;
    let key = state.screen;
    if (state.screen === 'install') {
      key += '/' + state.phase;
      text = phaseAnnouncement();
    } else if (state.screen === 'done' || state.screen === 'failed') {
      text = outcomeAnnouncement();
    }
    if (key === announced) return;
    announced = key;
    if (!text) return;
    // Each announcement is a fresh element: WebKitGTK reports a changed text to no screen reader,
    // only an inserted element, whose text the event carries.
    const line = document.createElement('p');
    line.textContent = here(text);
    announcer.replaceChildren(line);
  }

  // ---------------------------------------------------------------------------------------------
  // Messages to the native side.

  /**
   * @param {string} type
   * @param {Record<string, any>} [payload]
   */
  function send(type, payload) {
    const channel = win.ipc;
    if (!channel || typeof channel.postMessage !== 'function') return;
    channel.postMessage(JSON.stringify(Object.assign({ type }, payload)));
  }

  function startInstall() {
    state.screen = 'install';
    state.phase = 'download';
    state.pct = 0;
    state.downloaded = null;
    state.total = null;
    state.rate = 0;
    state.sampleAt = 0;
    state.sampleBytes = 0;
    state.failure = null;
    draw(true);
    if (state.mode === 'update') {
      send('install', { dir: state.dir });
      return;
    }
    /** @type {Record<string, any>} */
    const message = {
      dir: state.dir,
      desktopShortcut: !isMac && state.options.desktopShortcut,
      startMenu: !isMac && state.options.startMenu,
      dock: isMac && state.options.dock,
    };
    if (state.chosenVersion) message.version = state.chosenVersion;
    send('install', message);
  }

  function checkAgain() {
    state.busy = true;
    state.preflightFailure = null;
    draw(true);
    send('preflight');
  }

  // ---------------------------------------------------------------------------------------------
  // Events from the native side.

  /** @param {unknown} items */
  function acceptReleases(items) {
    /** @type {Release[]} */
    const kept = [];
    if (Array.isArray(items)) {
      for (const item of items) {
        if (!item || typeof item !== 'object') continue;
        if (typeof item.version !== 'string' || !RELEASE_VERSION.test(item.version)) continue;
        kept.push({
          version: item.version,
          published_at: item.published_at,
          newest: item.newest === true,
        });
      }
    }
    state.releases = kept;
    const requested = kept.find((r) => r.version === state.requestedVersion);
    state.chosenVersion = requested && !requested.newest ? requested.version : '';
  }

  /** @param {Record<string, any>} event */
  function onProgress(event) {
    if (PHASES.includes(event.phase)) state.phase = event.phase;
    state.pct = Math.min(100, Math.max(0, isFiniteNumber(event.pct) ? event.pct : 0));
    if (isText(event.version)) state.version = event.version;
    if (isFiniteNumber(event.total) && event.total > 0) state.total = event.total;
    if (isFiniteNumber(event.downloaded) && event.downloaded >= 0) {
      const now = Date.now();
      if (state.sampleAt > 0 && event.downloaded > state.sampleBytes) {
        const seconds = Math.max(0.1, (now - state.sampleAt) / 1000);
        const sample = (event.downloaded - state.sampleBytes) / seconds;
        state.rate = state.rate === 0 ? sample : state.rate * 0.72 + sample * 0.28;
      }
      state.sampleAt = now;
      state.sampleBytes = event.downloaded;
      state.downloaded = event.downloaded;
    }
  }

  /** @param {unknown} event */
  function onEvent(event) {
    if (!event || typeof event !== 'object' || Array.isArray(event)) return;
    const e = /** @type {Record<string, any>} */ (event);
    switch (e.type) {
      case 'preflight':
        state.busy = false;
        if (e.ok === true) {
          state.preflightFailure = null;
          state.screen = 'options';
          acceptReleases(e.releases);
          send('diskSpace', { dir: state.dir });
        } else {
          state.preflightFailure = preflightFailureText(e);
        }
        break;
      case 'folder':
        if (isText(e.dir)) state.dir = e.dir;
        state.freeBytes = isFiniteNumber(e.freeBytes) ? e.freeBytes : null;
        break;
      case 'progress':
        // Progress means an install runs: a page loaded anew during one (its
        // content process ended) is told so, and follows it from here.
        state.screen = 'install';
        onProgress(e);
        break;
      case 'installed':
        state.screen = 'done';
        state.installedDir = isText(e.dir) ? e.dir : state.dir;
        if (isText(e.version)) state.version = e.version;
        break;
      case 'failed':
        state.screen = 'failed';
        state.failure = {
          reason: isText(e.reason) ? e.reason : 'install',
          detail: typeof e.detail === 'string' ? e.detail : '',
          code: isFiniteNumber(e.code) || isText(e.code) ? e.code : null,
          log: typeof e.log === 'string' ? e.log : '',
        };
        break;
      default:
        break;
    }
    draw(false);
  }

  // ---------------------------------------------------------------------------------------------
  // Design-system events, one listener per type on the host element.

  /** @param {Event} event */
  function detailOf(event) {
    const detail = /** @type {CustomEvent} */ (event).detail;
    return detail && typeof detail === 'object' ? detail : { id: null, payload: {} };
  }

  // A pointer press on a button of a screen that has just appeared never reaches the button.
  // Keyboard presses (a click without a pointer count) always act.
  host.addEventListener(
    'click',
    (event) => {
      if (event.detail === 0 || Date.now() - screenShownAt >= FRESH_SCREEN_MS) return;
      const target = /** @type {Element | null} */ (event.target);
      if (!target || typeof target.closest !== 'function' || !target.closest('button')) return;
      event.preventDefault();
      event.stopPropagation();
    },
    true,
  );

  host.addEventListener('mv:btn:activate', (event) => {
    const payload = detailOf(event).payload || {};
    switch (payload.action) {
      case 'choose-folder':
        send('chooseFolder', { dir: state.dir });
        break;
      case 'install':
      case 'retry':
        startInstall();
        break;
      case 'check-again':
        checkAgain();
        break;
      case 'back':
        if (state.screen === 'failed') {
          const disk = state.failure !== null && state.failure.reason === 'disk';
          state.screen = 'options';
          // The free space that was too small is stale now: ask again, unknown meanwhile.
          if (disk) state.freeBytes = null;
          draw(true);
          if (disk) send('diskSpace', { dir: state.dir });
        }
        break;
      case 'cancel':
        send('cancel');
        break;
      case 'launch':
        send('launch');
        break;
      case 'close':
        send('close');
        break;
      default:
        break;
    }
  });

  host.addEventListener('mv:switch:change', (event) => {
    const detail = detailOf(event);
    const checked = Boolean(detail.payload && detail.payload.checked);
    if (detail.id === 'installer-desktop-shortcut') state.options.desktopShortcut = checked;
    else if (detail.id === 'installer-start-menu') state.options.startMenu = checked;
    else if (detail.id === 'installer-dock') state.options.dock = checked;
  });

  host.addEventListener('mv:select:change', (event) => {
    const detail = detailOf(event);
    if (detail.id !== 'installer-version') return;
    const value = detail.payload ? detail.payload.value : undefined;
    const release = state.releases.find((r) => r.version === value);
    if (!release) return;
    state.chosenVersion = release.newest ? '' : release.version;
    draw(true);
  });

  host.addEventListener('mv:segment:change', (event) => {
    const detail = detailOf(event);
    if (detail.id !== 'installer-locale') return;
    const payload = detail.payload || {};
    const wanted = payload.id !== undefined && payload.id !== null ? payload.id : payload.value;
    if (wanted !== 'ru' && wanted !== 'en') return;
    state.locale = wanted;
    if (cardInstance) {
      cardInstance.destroy();
      cardInstance = null;
      cardScreen = '';
    }
    UI.setLocale(state.locale);
    document.documentElement.lang = state.locale;
    mountShell();
    draw(true);
    const chosen = document.querySelector('#installer-locale [aria-pressed="true"]');
    if (chosen instanceof HTMLElement) chosen.focus();
  });

  // ---------------------------------------------------------------------------------------------
  // Start-up.

  win.MAROVANE_LUCIDE_ICONS = ICONS.slice();
  document.documentElement.setAttribute('data-theme', state.theme);
  UI.setLocale(state.locale);
  document.documentElement.lang = state.locale;
  win.marovaneInstallerEvent = onEvent;
  document.body.appendChild(announcer);
  mountShell();
  draw(true);
  if (state.mode === 'update') send('install', { dir: state.dir });
  else send('preflight');
})();
