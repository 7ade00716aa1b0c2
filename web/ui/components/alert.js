// @ts-check
// An alert: a tone mark, a title, body and children, actions, and a close button when dismissible.
import { appendChildren, listen } from '../build.js';
import { has, isConfigLike, isPlainObject, isScalarText } from '../data.js';
import { el, iconImage, textEl } from '../elements.js';
import { emit } from '../events.js';
import { shown } from '../patch.js';
import { COPY, copyText, isText } from '../texts.js';

export const name = 'mv-alert';

export const definition = {
  category: 'feedback', family: 'feedback', composite: true, variants: ['info', 'success', 'warning', 'danger'],
  events: ['dismiss', 'action'], props: ['id', 'title', 'body', 'icon', 'dismissible', 'action', 'link'],
};

const FEEDBACK_MARKS = {
  info: 'info',
  'circle-check': 'success',
  'triangle-alert': 'warning',
  'circle-alert': 'danger',
  'loader-circle': 'loading',
};

const ALERT_ICONS = { success: 'circle-check', warning: 'triangle-alert', danger: 'circle-alert' };

function alertActions(action) {
  if (Array.isArray(action)) {
    return action.map((item, i) =>
      isConfigLike(item)
        ? { label: item.label !== undefined ? item.label : item.value, value: item.value !== undefined ? item.value : i }
        : { label: item, value: isScalarText(item) ? item : i },
    );
  }
  if (isText(action)) return [{ label: action, value: isScalarText(action) ? action : 0 }];
  if (isConfigLike(action)) return alertActions([action]);
  return [];
}

export function render(record, ctx) {
  const { props, variant } = record.config;
  const locale = record.locale;
  const tone = variant || 'info';
  const root = el('section');
  root.setAttribute('data-tone', tone);
  root.setAttribute('role', tone === 'danger' ? 'alert' : 'status');
  root.setAttribute('aria-live', tone === 'danger' ? 'assertive' : 'polite');
  const iconName = typeof props.icon === 'string' && props.icon !== '' ? props.icon : ALERT_ICONS[tone] || 'info';
  if (has(FEEDBACK_MARKS, iconName)) {
    const mark = el('span', 'mv-feedback__icon');
    mark.setAttribute('data-icon', FEEDBACK_MARKS[iconName]);
    mark.setAttribute('aria-hidden', 'true');
    root.appendChild(mark);
  } else {
    root.appendChild(iconImage(iconName, 18, undefined, locale));
  }
  const content = el('div', 'mv-feedback__content');
  const title = isText(props.title) ? props.title : COPY[tone] || COPY.empty;
  // A heading below the card's own (h3): a bare strong has no role WebKitGTK's tree can name.
  const heading = textEl('strong', 'mv-feedback__title', title, locale);
  heading.setAttribute('role', 'heading');
  heading.setAttribute('aria-level', '4');
  content.appendChild(heading);
  if (isText(props.body)) content.appendChild(textEl('p', 'mv-feedback__copy', props.body, locale));
  appendChildren(record, content, ctx, record.config.children);
  record.placesChildren = true;
  root.appendChild(content);

  const dismiss = (reason) => {
    const live = shown(root);
    if (live.hidden) return;
    live.hidden = true;
    emit(record, 'dismiss', { reason });
  };
  record.commands.dismiss = (detail) => {
    dismiss(isPlainObject(detail) && isScalarText(detail.reason) ? detail.reason : 'command');
  };
  const actions = alertActions(props.action);
  if (actions.length || props.dismissible === true) {
    const bar = el('div', 'mv-alert__actions');
    actions.forEach((action, index) => {
      const button = textEl('button', 'mv-btn mv-btn--ghost mv-alert__action', action.label, locale);
      button.type = 'button';
      listen(ctx, record, button, 'click', () => emit(record, 'action', { index, value: action.value }));
      bar.appendChild(button);
    });
    if (props.dismissible === true) {
      const close = el('button', 'mv-icon-btn mv-alert__close');
      close.type = 'button';
      close.setAttribute('aria-label', copyText('dismiss', locale));
      close.appendChild(iconImage('x', 16, undefined, locale));
      listen(ctx, record, close, 'click', () => dismiss('close'));
      bar.appendChild(close);
    }
    root.appendChild(bar);
  }
  return root;
}
