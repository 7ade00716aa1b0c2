// @ts-check
// A progress bar: one progressbar for assistive technology, a label, the percentage, a status word.
import { el, textEl } from '../elements.js';
import { COPY, isText, resolveText } from '../texts.js';

const percentFormats = new Map();

export const name = 'mv-progress';

export const definition = {
  category: 'feedback', family: 'feedback', variants: ['default', 'compact'],
  states: ['idle', 'running', 'indeterminate', 'success', 'warning', 'danger'],
  props: ['id', 'label', 'value', 'max', 'description', 'ariaMessage', 'progress', 'status', 'valueText'],
};

function formatPercent(fraction, locale) {
  let format = percentFormats.get(locale);
  if (!format) {
    format = new Intl.NumberFormat(locale === 'ru' ? 'ru-RU' : 'en-US', {
      style: 'percent',
      maximumFractionDigits: 1,
    });
    percentFormats.set(locale, format);
  }
  return format.format(fraction);
}

const PROGRESS_MARKS = {
  idle: 'idle', running: 'loading', indeterminate: 'loading', success: 'success', warning: 'warning', danger: 'danger',
};

export function render(record) {
  const { props } = record.config;
  const locale = record.locale;
  const state = record.state || 'idle';
  const root = el('div');
  root.setAttribute('role', 'progressbar');
  const max = typeof props.max === 'number' ? Math.max(1, props.max) : 100;
  const raw = props.progress !== undefined ? props.progress : props.value;
  const number = typeof raw === 'number' ? raw : typeof raw === 'string' && raw.trim() !== '' ? Number(raw) : 0;
  const value = Math.min(max, Math.max(0, Number.isFinite(number) ? number : 0));
  const indeterminate = state === 'indeterminate';
  const percent = formatPercent(value / max, locale);
  const word = isText(props.status) ? props.status : COPY[state === 'indeterminate' ? 'running' : state];
  root.setAttribute('aria-valuemin', '0');
  root.setAttribute('aria-valuemax', String(max));
  // Busy means "no value to tell yet": a bar that has one is read out, not skipped as busy.
  if (indeterminate || raw === undefined) {
    root.setAttribute('aria-busy', 'true');
  } else {
    root.setAttribute('aria-valuenow', String(value));
    root.setAttribute('aria-valuetext', isText(props.valueText) ? resolveText(props.valueText, locale) : percent);
  }
  root.setAttribute('aria-label', resolveText(isText(props.label) ? props.label : word, locale));

  const header = el('div', 'mv-progress__header');
  header.appendChild(textEl('span', 'mv-progress__label', isText(props.label) ? props.label : word, locale));
  if (!indeterminate) header.appendChild(textEl('span', 'mv-progress__value', percent, locale));
  root.appendChild(header);

  const track = el('div', 'mv-progress__track');
  const bar = el('progress', 'mv-progress__bar');
  // The root is the one progressbar assistive technology sees; the native bar only draws.
  bar.setAttribute('aria-hidden', 'true');
  bar.max = max;
  if (!indeterminate) bar.value = value;
  if (typeof props.id === 'string' && props.id !== '') bar.id = `${props.id}-bar`;
  track.appendChild(bar);
  if (indeterminate) track.appendChild(el('span', 'mv-progress__sweep'));
  root.appendChild(track);

  const line = el('div', 'mv-progress__status');
  const mark = el('span', 'mv-feedback__icon mv-progress__mark');
  mark.setAttribute('data-icon', PROGRESS_MARKS[state] || 'idle');
  mark.setAttribute('aria-hidden', 'true');
  line.appendChild(mark);
  line.appendChild(textEl('span', 'mv-progress__word', word, locale));
  if (isText(props.description)) {
    line.appendChild(textEl('span', 'mv-progress__description', props.description, locale));
  }
  root.appendChild(line);
  record.placesChildren = true;
  return root;
}
