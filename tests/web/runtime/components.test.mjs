// The twelve components: what they render, the events they report with their envelopes, and
// their built-in texts in both languages.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useFixture } from './harness.mjs';

const fixture = useFixture();

// Records every mv: event that reaches the host, with its envelope.
const RECORDER = `
  window.seen = [];
  const host = document.getElementById('host');
  for (const type of [
    'mv:btn:activate', 'mv:input:input', 'mv:input:change', 'mv:input:blur', 'mv:field:change', 'mv:field:blur',
    'mv:switch:change', 'mv:select:change', 'mv:segment:change', 'mv:input-group:input',
    'mv:input-group:change', 'mv:input-group:action', 'mv:alert:dismiss', 'mv:alert:action',
  ]) {
    host.addEventListener(type, (e) => window.seen.push({ type, frozen: Object.isFrozen(e.detail) && Object.isFrozen(e.detail.payload ?? {}),
      bubbles: e.bubbles, composed: e.composed, ...e.detail }));
  }`;

const FORM = {
  component: 'mv-card',
  props: { id: 'card' },
  children: [
    { component: 'mv-btn', props: { id: 'go', message: 'Go', action: 'install', value: 'v1' }, variant: 'primary' },
    { component: 'mv-btn', props: { id: 'off', disabled: true, action: 'x' } },
    { component: 'mv-btn', props: { id: 'busy', loading: true, action: 'y' } },
    {
      component: 'mv-field',
      props: { id: 'f', label: 'Name', description: 'Your name', control: { component: 'mv-input', props: { id: 'name' } } },
    },
    { component: 'mv-switch', props: { id: 'dock', checked: true, message: 'Dock' }, state: 'on' },
    { component: 'mv-select', props: { id: 'ver', value: '1.5', options: [{ value: '1.6', label: '1.6' }, '1.5'] } },
    { component: 'mv-segment', props: { id: 'lang', items: [{ id: 'ru', label: 'RU' }, { id: 'en', label: 'EN' }], selectedId: 'en' } },
    { component: 'mv-alert', props: { id: 'al', title: 'T', dismissible: true, action: [{ label: 'Retry', value: 'retry' }] } },
  ],
};

test('user actions become mv events with the frozen envelope and their payloads', async () => {
  const page = await fixture.open();
  await page.evaluate(`(() => { ${RECORDER}; MarovaneUI.mount('#host', ${JSON.stringify(FORM)}); })()`);
  await page.click('#go');
  await page.click('#off', { force: true });
  await page.click('#busy', { force: true });
  await page.fill('#name', 'Ann');
  await page.press('#name', 'Tab');
  await page.click('#dock');
  await page.selectOption('#ver', '1.6');
  await page.click('#lang [data-id="ru"]');
  await page.click('#al .mv-alert__action');
  await page.click('#al .mv-alert__close');
  const seen = await page.evaluate(() => window.seen);
  const brief = seen.map((e) => [e.type, e.id, e.component, e.event, e.payload]);
  assert.deepEqual(brief, [
    ['mv:btn:activate', 'go', 'btn', 'activate', { value: 'v1', action: 'install' }],
    ['mv:input:input', 'name', 'input', 'input', { value: 'Ann', valid: true }],
    ['mv:input:change', 'name', 'input', 'change', { value: 'Ann', valid: true }],
    ['mv:field:change', 'f', 'field', 'change', { value: 'Ann' }],
    ['mv:input:blur', 'name', 'input', 'blur', { value: 'Ann', valid: true }],
    ['mv:field:blur', 'f', 'field', 'blur', { value: 'Ann', valid: true }],
    ['mv:switch:change', 'dock', 'switch', 'change', { value: false, checked: false, valid: true }],
    ['mv:select:change', 'ver', 'select', 'change', { value: '1.6', valid: true }],
    ['mv:segment:change', 'lang', 'segment', 'change', { id: 'ru', index: 0, value: 'ru' }],
    ['mv:alert:action', 'al', 'alert', 'action', { index: 0, value: 'retry' }],
    ['mv:alert:dismiss', 'al', 'alert', 'dismiss', { reason: 'close' }],
  ]);
  for (const e of seen) {
    assert.ok(e.frozen && e.bubbles && !e.composed, e.type);
  }
  // The envelope's snapshot is the component's current config, user values included.
  const switchEvent = seen.find((e) => e.type === 'mv:switch:change');
  assert.equal(switchEvent.snapshot.component, 'mv-switch');
  assert.equal(switchEvent.snapshot.props.checked, false);
  assert.equal(switchEvent.snapshot.state, 'off');
  // Blocked buttons: native disabled, busy one only aria-disabled and showing the spinner.
  const blocked = await page.evaluate(() => ['off', 'busy'].map((id) => {
    const b = document.getElementById(id);
    return [b.disabled, b.getAttribute('aria-disabled'), b.getAttribute('aria-busy'),
      b.querySelector('img')?.getAttribute('src') ?? null, b.textContent];
  }));
  assert.deepEqual(blocked, [
    [true, 'true', null, null, 'Continue'],
    [false, 'true', 'true', 'assets/icons/loader-circle.svg', 'ContinueLoading…'],
  ]);
  assert.deepEqual(page.problems, []);
});

test('field and input: label binding, help, error, accessible names', async () => {
  const page = await fixture.open();
  const facts = await page.evaluate(() => {
    MarovaneUI.mount('#host', { component: 'mv-card', children: [
      { component: 'mv-field', props: { id: 'f1', label: { en: 'Location', ru: 'Расположение' }, required: true,
        error: 'Not enough space', control: { component: 'mv-input', props: { id: 'dir', value: '/Applications' } } } },
      { component: 'mv-field', props: { readonly: true, control: { component: 'mv-input', props: { id: 'ro' } } } },
      { component: 'mv-input', props: { id: 'bare' } },
      { component: 'mv-input', props: { id: 'bad' }, state: 'error' },
    ] });
    const dir = document.getElementById('dir');
    const label = document.querySelector('#f1 .mv-field__label');
    const note = document.getElementById(dir.getAttribute('aria-describedby'));
    return {
      label: [label.htmlFor, label.textContent],
      dir: [dir.required, document.getElementById('ro').readOnly, dir.value, dir.getAttribute('aria-label'), dir.validationMessage, dir.getAttribute('aria-invalid')],
      note: [note.className, note.getAttribute('role'), note.textContent],
      bare: document.getElementById('bare').getAttribute('aria-label'),
      bad: [document.getElementById('bad').validationMessage, document.getElementById('bad').getAttribute('aria-invalid')],
    };
  });
  assert.deepEqual(facts, {
    label: ['dir', 'Location'],
    dir: [true, true, '/Applications', 'Location', 'Not enough space', 'true'],
    note: ['mv-field__error', 'alert', 'Not enough space'],
    bare: 'Value',
    bad: ['Check the value', 'true'],
  });
});

test('the copy button copies, or announces a refused clipboard', async () => {
  const GROUP = { component: 'mv-input-group', variant: 'copy', props: { id: 'log', value: '/tmp/installer.log', readonly: true } };
  const page = await fixture.open({ permissions: ['clipboard-read', 'clipboard-write'] });
  await page.evaluate(`(() => { ${RECORDER}; MarovaneUI.mount('#host', ${JSON.stringify(GROUP)}); })()`);
  const button = '#log .mv-input-group__action';
  assert.equal(await page.getAttribute(button, 'aria-label'), 'Copy');
  await page.click(button);
  await page.waitForFunction(() => window.seen.length === 1);
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '/tmp/installer.log');
  assert.equal(await page.textContent('#log .mv-input-group__status'), 'Copied');
  // Each announcement is a new element in the status, the one thing every engine speaks.
  const line = () => page.evaluate(() => {
    const status = document.querySelector('#log .mv-input-group__status');
    window.lines = [...(window.lines ?? []), status.firstChild];
    return [[...status.childNodes].map((n) => n.nodeName), new Set(window.lines).size];
  });
  assert.deepEqual(await line(), [['P'], 1]);
  await page.click(button);
  await page.waitForFunction(() => window.seen.length === 2);
  assert.deepEqual(await line(), [['P'], 2]);

  await page.evaluate(() => {
    navigator.clipboard.writeText = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));
    MarovaneUI.setLocale('ru');
  });
  await page.click(button);
  await page.waitForFunction(() => window.seen.length === 3);
  assert.equal(await page.textContent('#log .mv-input-group__status'), 'Не удалось скопировать');
  assert.equal(await page.getAttribute(button, 'aria-label'), 'Копировать');
  const payloads = await page.evaluate(() => window.seen.map((e) => [e.type, e.payload]));
  assert.deepEqual(payloads, [
    ['mv:input-group:action', { value: '/tmp/installer.log', action: 'copy', copied: true }],
    ['mv:input-group:action', { value: '/tmp/installer.log', action: 'copy', copied: true }],
    ['mv:input-group:action', { value: '/tmp/installer.log', action: 'copy', copied: false }],
  ]);
  await page.evaluate(() => MarovaneUI.setLocale('en'));
});

test('segment: keyboard moves among enabled items with wrapping and chooses them', async () => {
  const page = await fixture.open();
  await page.evaluate(`(() => { ${RECORDER}; MarovaneUI.mount('#host', { component: 'mv-card', children: [
    { component: 'mv-segment', props: { id: 'h', items: [{ id: 'a', label: 'A' }, { id: 'b', label: 'B', disabled: true },
      { id: 'c', label: 'C', selected: true }, 'd'] } },
    { component: 'mv-segment', props: { id: 'v', orientation: 'vertical', ariaMessage: 'Pick', items: [{ value: 'x', label: 'X' }, { value: 'y', label: 'Y' }] } },
  ] }); })()`);
  const chosen = (id) => page.evaluate((sel) => [...document.querySelectorAll(`#${sel} .mv-segment__item`)]
    .map((b) => `${b.dataset.id}:${b.getAttribute('aria-pressed')}:${b.classList.contains('is-active')}`), id);
  assert.deepEqual(await chosen('h'), ['a:false:false', 'b:false:false', 'c:true:true', 'd:false:false']);
  await page.focus('#h [data-id="c"]');
  const steps = [];
  for (const key of ['ArrowRight', 'ArrowRight', 'ArrowLeft', 'ArrowLeft', 'End', 'Home']) {
    await page.keyboard.press(key);
    steps.push(await page.evaluate(() => document.activeElement.dataset.id));
  }
  assert.deepEqual(steps, ['d', 'a', 'd', 'c', 'd', 'a']);
  assert.deepEqual(await chosen('h'), ['a:true:true', 'b:false:false', 'c:false:false', 'd:false:false']);
  await page.focus('#v [data-id="x"]');
  await page.keyboard.press('ArrowRight'); // not the vertical axis
  await page.keyboard.press('ArrowUp');
  const seen = await page.evaluate(() => window.seen.map((e) => [e.id, e.payload]));
  assert.deepEqual(seen, [
    ['h', { id: 'd', index: 3, value: 'd' }],
    ['h', { id: 'a', index: 0, value: 'a' }],
    ['h', { id: 'd', index: 3, value: 'd' }],
    ['h', { id: 'c', index: 2, value: 'c' }],
    ['h', { id: 'd', index: 3, value: 'd' }],
    ['h', { id: 'a', index: 0, value: 'a' }],
    ['v', { id: 'y', index: 1, value: 'y' }],
  ]);
  assert.equal(await page.getAttribute('#v', 'aria-label'), 'Pick');
});

test('progress: clamping, percentage in both languages, status words', async () => {
  const page = await fixture.open();
  // [props, state, locale] -> [percent text, aria-valuenow, bar value, label, status word]
  const CASES = [
    [{ value: 45 }, 'running', 'en', ['45%', '45', 45, 'In progress', 'In progress']],
    [{ value: 12.345, label: 'Download' }, 'running', 'en', ['12.3%', '12.345', 12.345, 'Download', 'In progress']],
    [{ value: 12.345 }, 'running', 'ru', ['12,3\u00a0%', '12.345', 12.345, 'Выполняется', 'Выполняется']],
    [{ value: 150 }, 'success', 'en', ['100%', '100', 100, 'Completed', 'Completed']],
    [{ value: -5 }, 'idle', 'ru', ['0\u00a0%', '0', 0, 'Не начато', 'Не начато']],
    [{ value: 0.5, max: 0 }, 'warning', 'en', ['50%', '0.5', 0.5, 'Needs attention', 'Needs attention']],
    [{ value: 10, progress: 30, max: 60, status: 'Paused' }, 'danger', 'en', ['50%', '30', 30, 'Paused', 'Paused']],
    [{ value: 'abc' }, 'running', 'en', ['0%', '0', 0, 'In progress', 'In progress']],
  ];
  for (const [props, state, locale, expected] of CASES) {
    const got = await page.evaluate(([p, s, l]) => {
      MarovaneUI.mount('#host', { component: 'mv-app', props: { locale: l }, children: [{ component: 'mv-progress', props: p, state: s }] });
      const root = document.querySelector('.mv-progress');
      return [root.querySelector('.mv-progress__value').textContent, root.getAttribute('aria-valuenow'),
        root.querySelector('progress').value, root.querySelector('.mv-progress__label').textContent,
        root.querySelector('.mv-progress__word').textContent];
    }, [props, state, locale]);
    assert.deepEqual(got, expected, JSON.stringify([props, state, locale]));
  }
});

test('progress: busy only without a value, value text as given or the percentage', async () => {
  const page = await fixture.open();
  const read = () => page.evaluate(() => {
    const root = document.querySelector('.mv-progress');
    return [root.getAttribute('aria-busy'), root.getAttribute('aria-valuenow'), root.getAttribute('aria-valuetext')];
  });
  await page.evaluate(() => {
    window.bar = MarovaneUI.mount('#host', { component: 'mv-progress', state: 'running', props: { label: 'Download' } });
  });
  // One instance through its updates, as a page redraws it: [patch, locale, expected].
  const STEPS = [
    [null, 'en', ['true', null, null]],
    [{ props: { value: 45 } }, 'en', [null, '45', '45%']],
    [{ props: { valueText: { en: '12 of 33 MB', ru: '12 из 33 МБ' } } }, 'en', [null, '45', '12 of 33 MB']],
    [{}, 'ru', [null, '45', '12 из 33 МБ']],
    [{ state: 'indeterminate' }, 'ru', ['true', null, null]],
    [{ state: 'success', props: { value: 100, valueText: '' } }, 'en', [null, '100', '100%']],
  ];
  for (const [patch, locale, expected] of STEPS) {
    await page.evaluate(([p, l]) => {
      MarovaneUI.setLocale(l);
      if (p) window.bar.update(p);
    }, [patch, locale]);
    assert.deepEqual(await read(), expected, JSON.stringify(patch));
  }
  await page.evaluate(() => MarovaneUI.setLocale('en'));
});

test('built-in texts: button, alert titles and marks, status', async () => {
  const page = await fixture.open();
  const read = () => page.evaluate(() => ({
    button: document.querySelector('.mv-btn').textContent,
    alerts: [...document.querySelectorAll('.mv-alert')].map((a) => [a.getAttribute('role'), a.getAttribute('aria-live'),
      a.querySelector('.mv-feedback__icon')?.dataset.icon ?? a.querySelector('img').getAttribute('src'),
      a.querySelector('.mv-feedback__title').textContent,
      a.querySelector('[role="heading"][aria-level="4"]') === a.querySelector('.mv-feedback__title')]),
    // Its texts are blocks: WebKitGTK leaves spans laid out as grid items out, with their text.
    status: [...document.querySelector('.mv-status').children].map((c) => `${c.tagName}.${c.className}`),
  }));
  await page.evaluate(() => MarovaneUI.mount('#host', { component: 'mv-card', children: [
    { component: 'mv-btn' },
    { component: 'mv-alert' },
    { component: 'mv-alert', variant: 'success' },
    { component: 'mv-alert', variant: 'warning', props: { icon: 'rocket' } },
    { component: 'mv-alert', variant: 'danger', props: { icon: 'triangle-alert', title: 'Setup not completed' } },
    { component: 'mv-status', variant: 'success', props: { icon: 'folder-open', message: 'Installed in', description: '/Applications' } },
  ] }));
  const en = await read();
  assert.deepEqual(en, {
    button: 'Continue',
    alerts: [
      ['status', 'polite', 'info', 'No items', true],
      ['status', 'polite', 'success', 'Completed', true],
      ['status', 'polite', 'assets/icons/rocket.svg', 'Needs attention', true],
      ['alert', 'assertive', 'warning', 'Setup not completed', true],
    ],
    status: ['IMG.mv-icon-image', 'DIV.mv-status__message', 'DIV.mv-field__help'],
  });
  await page.evaluate(() => MarovaneUI.setLocale('ru'));
  const ru = await read();
  assert.equal(ru.button, 'Продолжить');
  assert.deepEqual(ru.alerts.map((a) => a[3]), ['Нет элементов', 'Готово', 'Требует внимания', 'Setup not completed']);
});
