// The installer page in Russian against a fake native side: every screen's wording and number
// formats, and the language switch.
//
// Run alone: node --test tests/web/page/flows_russian.test.mjs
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
} from './installer_page.mjs';

const { open } = pageSuite();

describe('Russian', () => {
  test('texts and number formats follow the language of the launch context', async () => {
    const page = await open({ context: { ...FIRST_INSTALL, locale: 'ru-RU' }, clock: true });
    assert.equal(await page.getAttribute('html', 'lang'), 'ru');
    await afterPreflight(page, RELEASES);
    await fire(page, { type: 'folder', dir: '/Applications', freeBytes: 1_000_000_000 });
    let text = await cardText(page);
    assert.ok(text.startsWith('Параметры установки Шаг 1 из 2'), text);
    assert.ok(text.includes('Недостаточно места: нужно 1,5 ГБ, свободно 953,7 МБ. Выберите другую папку.'), text);
    assert.ok(text.includes('Добавить Marovane в Dock'), text);
    assert.deepEqual(
      await select(page).locator('option').allTextContents(),
      ['1.5.13 — последняя', '1.5.12 — 14.02.2025', '1.5'],
    );
    await fire(page, { type: 'folder', dir: '/Applications', freeBytes: 1610612736 * 2 });
    await page.click('#installer-install');
    await fire(page, { type: 'progress', phase: 'download', pct: 0, downloaded: 1024 ** 3, total: 2 * 1024 ** 3, version: '1.5.13' });
    await page.clock.runFor(250);
    text = (await page.locator('#installer-progress').innerText()).replace(/\s+/g, ' ');
    assert.ok(text.includes('Загрузка Marovane 1.5.13') && text.includes('1,0 ГБ из 2,0 ГБ'), text);
    await fire(page, { type: 'failed', reason: 'install', code: 3, detail: 'codesign: invalid' });
    text = await cardText(page);
    assert.ok(text.includes('Установка не завершена'), text);
    assert.ok(text.includes('Установка Marovane не завершилась (код 3).'), text);
    assert.ok(text.includes('Ничего не установлено. Подробности: codesign: invalid'), text);
    await done(page);
  });

  test('the Russian wording of every screen, phase, rate, failure and outcome', async () => {
    const ru = { ...FIRST_INSTALL, locale: 'ru' };
    const has = (text, wanted, what) => {
      for (const w of wanted) assert.ok(text.includes(w), `${what}: "${w}" not in: ${text}`);
    };

    // Options: the pending check, each preflight failure, the update of an installed copy.
    let page = await open({ context: { ...ru, installed: { version: '1.4.2', dir: '/Applications' } } });
    has(await cardText(page), ['Параметры установки', 'Шаг 1 из 2', 'Проверка сервера Marovane…', 'Расположение', 'Нужно 1,5 ГБ', 'Добавить Marovane в Dock', 'Отмена', 'Обновить'], 'options');
    const preflight = [
      [{ reason: 'network' }, 'Не удалось связаться с сервером лицензий. Проверьте подключение к интернету и повторите.'],
      [{ reason: 'unavailable' }, 'пакет приложения сейчас недоступен для скачивания; повторите позже'],
      [{ reason: 'rate_limited' }, 'слишком много попыток; подождите несколько минут и повторите'],
      [{ reason: 'server', status: 500 }, 'Сервер лицензий вернул неожиданный ответ (HTTP 500).'],
      [{}, 'Сервер лицензий вернул неожиданный ответ (HTTP —).'],
    ];
    for (const [event, text] of preflight) {
      await fire(page, { type: 'preflight', ok: false, ...event });
      has(await cardText(page), [text], JSON.stringify(event));
    }
    await afterPreflight(page, RELEASES);
    await fire(page, { type: 'folder', dir: '/Applications', freeBytes: 3 * 1024 ** 3 });
    has(await cardText(page), [
      'Marovane 1.4.2 уже установлен',
      'Он будет заменён на Marovane 1.5.13. Аккаунты, настройки и лицензия останутся на этом компьютере.',
      'Нужно 1,5 ГБ · свободно 3,0 ГБ',
    ], 'update of an installed copy');
    await done(page);

    // Install: every phase label, the download line with its rate and the time left, then the
    // failed screen of every reason, then done.
    page = await open({ context: ru, clock: true });
    await afterPreflight(page);
    await page.click('#installer-install');
    const progress = async () => {
      await page.clock.runFor(250);
      return (await page.locator('#installer-progress').innerText()).replace(/\s+/g, ' ');
    };
    has(await cardText(page), ['Установка Marovane', 'Шаг 2 из 2', 'Устанавливаются только проверенные файлы', 'Пакет сверяется с подписанным выпуском до того, как что-либо записывается в папку.'], 'install');
    has(await progress(), ['Загрузка Marovane', 'Подключение к серверу Marovane…'], 'connecting');
    const total = 100 * 1024 * 1024;
    await fire(page, { type: 'progress', phase: 'download', pct: 10, downloaded: 10_000_000, total, version: '1.5.13' });
    await page.clock.runFor(500);
    await fire(page, { type: 'progress', phase: 'download', pct: 14, downloaded: 15_000_000, total });
    has(await progress(), ['Загрузка Marovane 1.5.13', '14,3 МБ из 100,0 МБ · 9,5 МБ/с · осталось меньше минуты'], 'download');
    await fire(page, { type: 'progress', phase: 'download', pct: 14, downloaded: 15_000_000, total: 915_000_000 });
    has(await progress(), ['9,5 МБ/с · осталось ≈ 2 мин'], 'minutes left');
    const phases = [
      ['verify', 'Проверка подписи и целостности'],
      ['install', 'Установка файлов'],
      ['shortcuts', 'Завершение'],
      ['restart', 'Запуск новой версии'],
    ];
    for (const [phase, label] of phases) {
      await fire(page, { type: 'progress', phase, pct: 50 });
      has(await progress(), [label, '50 %'], phase);
    }
    const failures = [
      [{ reason: 'download', detail: 'SHA-256 mismatch' }, 'Не удалось скачать пакет приложения или он не прошёл проверку.', 'Ничего не установлено. Подробности: SHA-256 mismatch', 'Повторить'],
      [{ reason: 'verify' }, 'Пакет приложения не прошёл проверку.', 'Ничего не установлено.', 'Повторить'],
      [{ reason: 'disk' }, 'Недостаточно свободного места.', 'Ничего не установлено.', 'К параметрам'],
      [{ reason: 'cancelled' }, 'Установка отменена.', 'Ничего не установлено.', 'К параметрам'],
      [{ reason: 'installerLocation' }, 'Переместите этот установщик из папки установки Marovane и запустите его снова.', 'Файлы не изменены.', 'К параметрам'],
      [{ reason: 'verifyInstalled' }, 'Установленное приложение не прошло проверку целостности.', 'Проверьте папку установки и журнал перед повторной попыткой.', 'Повторить'],
      [{ reason: 'install', code: 0 }, 'Установка Marovane не завершилась (код 0).', 'Ничего не установлено.', 'Повторить'],
      [{ log: '/tmp/installer.log' }, 'Установка Marovane не завершилась.', 'Ничего не установлено.', 'Журнал установки'],
    ];
    for (const [event, title, outcome, next] of failures) {
      await fire(page, { type: 'failed', detail: '', ...event });
      has(await cardText(page), ['Установка не завершена', title, outcome, 'Закрыть', next], JSON.stringify(event));
    }
    has(await cardText(page), ['Передайте его в поддержку, если ошибка повторится.'], 'log help');
    assert.equal(await page.getByRole('button', { name: 'Скопировать путь к журналу' }).count(), 1);
    await fire(page, { type: 'installed', dir: '/Applications', version: '1.5.13' });
    has(await cardText(page), ['Marovane установлен', 'Версия 1.5.13', 'Установлен в папку', '/Applications', 'Закрыть', 'Запустить Marovane'], 'done');
    await done(page);

    // Update mode: its own titles, the data line, the kept previous version.
    page = await open({ context: { ...ru, mode: 'update', update: { from: '1.4.2', to: '1.5.13' }, installed: { version: '1.4.2', dir: '/Applications' } } });
    has(await cardText(page), ['Обновление Marovane', '1.4.2 → 1.5.13', 'Данные остаются на месте', 'Если новая версия не запустится, предыдущая будет восстановлена автоматически.'], 'updating');
    await fire(page, { type: 'failed', reason: 'download', detail: '' });
    has(await cardText(page), ['Обновление не завершено', 'Предыдущая версия сохранена.'], 'update failed');
    await fire(page, { type: 'installed', dir: '/Applications', version: '1.5.13' });
    has(await cardText(page), ['Marovane обновлён', 'Версия 1.5.13'], 'updated');
    await done(page);

    // Windows: the folder and shortcut wording.
    page = await open({ context: { ...ru, platform: 'windows', dir: 'C:\\Marovane' }, clock: true });
    await afterPreflight(page);
    has(await cardText(page), ['Папка установки', 'Изменить папку…', 'Создать значок на рабочем столе', 'Добавить в меню «Пуск»', 'Установить'], 'windows options');
    await page.click('#installer-install');
    await fire(page, { type: 'progress', phase: 'shortcuts', pct: 100 });
    await page.clock.runFor(250);
    has(await page.locator('#installer-progress').innerText(), ['Создание ярлыков'], 'windows shortcuts');
    await done(page);
  });

  test('the language switch remounts the shell and redraws in the other language', async () => {
    const page = await open({ context: { ...FIRST_INSTALL, requestedVersion: '1.5.12' } });
    await afterPreflight(page, RELEASES);
    await page.evaluate(() => {
      /** @type {any} */ (window).__oldShell = document.querySelector('#installer > .mv-app');
    });
    await page.locator('#installer-locale').getByRole('button', { name: 'RU' }).click();
    assert.equal(await page.getAttribute('html', 'lang'), 'ru');
    assert.equal(
      await page.evaluate(() => document.querySelector('#installer > .mv-app') !== /** @type {any} */ (window).__oldShell),
      true,
      'the shell was mounted anew',
    );
    assert.equal(await page.getAttribute('#installer > .mv-app', 'lang'), 'ru');
    const text = await cardText(page);
    assert.ok(text.startsWith('Параметры установки Шаг 1 из 2') && text.includes('Нужно 1,5 ГБ'), text);
    assert.equal(await select(page).inputValue(), '1.5.12', 'the choice survives the switch');
    assert.equal(await page.getAttribute('#installer-locale .is-active, #installer-locale [aria-pressed="true"]', 'aria-pressed'), 'true');
    await page.locator('#installer-locale').getByRole('button', { name: 'EN' }).click();
    assert.match(await cardText(page), /^Installation options Step 1 of 2/);
    await done(page);
  });
});
