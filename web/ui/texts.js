// @ts-check
// Texts and the runtime language: the built-in texts in both languages, one runtime language
// (initially `en`) and a message dictionary per language. `resolveText` turns any text value into
// the string shown in a given language; it never produces markup.
import { deepFreeze, has, isLocalized, isPlainObject, isScalarText } from './data.js';

export const COPY = deepFreeze({
  action: { en: 'Continue', ru: 'Продолжить' },
  loading: { en: 'Loading…', ru: 'Загрузка…' },
  idle: { en: 'Not started', ru: 'Не начато' },
  running: { en: 'In progress', ru: 'Выполняется' },
  success: { en: 'Completed', ru: 'Готово' },
  warning: { en: 'Needs attention', ru: 'Требует внимания' },
  danger: { en: 'Stopped with an error', ru: 'Остановлено с ошибкой' },
  field: { en: 'Value', ru: 'Значение' },
  invalid: { en: 'Check the value', ru: 'Проверьте значение' },
  copy: { en: 'Copy', ru: 'Копировать' },
  copied: { en: 'Copied', ru: 'Скопировано' },
  copyError: { en: 'Copy failed', ru: 'Не удалось скопировать' },
  navigation: { en: 'Navigation', ru: 'Навигация' },
  empty: { en: 'No items', ru: 'Нет элементов' },
  dismiss: { en: 'Dismiss', ru: 'Закрыть' },
});

const LOCALES = ['en', 'ru'];
export let runtimeLocale = 'en';
const messages = { en: Object.create(null), ru: Object.create(null) };

export function resolveText(value, locale) {
  if (value === undefined || value === null) return '';
  if (typeof value === 'string') {
    const own = messages[locale];
    if (own && has(own, value)) return own[value];
    if (has(messages.en, value)) return messages.en[value];
    return value;
  }
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  if (isLocalized(value)) {
    const entry = has(value, locale) ? value[locale] : has(value, 'en') ? value.en : value.ru;
    return entry === undefined || entry === null ? '' : String(entry);
  }
  return '';
}

export function copyText(key, locale) {
  return COPY[key][locale] || COPY[key].en;
}

export function isText(value) {
  return value !== undefined && value !== null && value !== '' && (isScalarText(value) || isLocalized(value));
}

function checkConfigureOptions(options) {
  if (!isPlainObject(options)) throw new TypeError('configure options must be a plain object.');
  for (const key of Object.keys(options)) {
    if (key !== 'locale' && key !== 'messages') throw new TypeError(`Unknown configure option "${key}".`);
  }
  if (has(options, 'locale') && !LOCALES.includes(options.locale)) {
    throw new TypeError('Locale must be "en" or "ru".');
  }
  if (has(options, 'messages')) {
    const given = options.messages;
    if (!isPlainObject(given)) throw new TypeError('messages must be a plain object.');
    for (const lang of Object.keys(given)) {
      const dict = given[lang];
      const ok =
        LOCALES.includes(lang) &&
        isPlainObject(dict) &&
        Object.keys(dict).every((k) => typeof dict[k] === 'string');
      if (!ok) throw new TypeError('messages supports plain string dictionaries for en and ru only.');
    }
  }
}

/** Takes checked `configure` options: the runtime language and dictionary entries. */
export function applyOptions(options) {
  checkConfigureOptions(options);
  if (has(options, 'locale')) runtimeLocale = options.locale;
  if (has(options, 'messages')) {
    for (const lang of Object.keys(options.messages)) Object.assign(messages[lang], options.messages[lang]);
  }
}
