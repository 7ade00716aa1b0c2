// The global object, mounted instances (update, setState, send, destroy, snapshots) and the
// runtime language.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { WEB_DIR } from '../support/server.mjs';
import { useFixture } from './harness.mjs';

const fixture = useFixture();

/** Runs `body` in the page with `ui` and a `caught(fn)` helper returning the error message. */
function inPage(page, body) {
  return page.evaluate(`(() => {
    const ui = window.MarovaneUI;
    const caught = (fn) => { try { fn(); return null; } catch (e) { return e.constructor.name + ': ' + e.message; } };
    ${body}
  })()`);
}

test('the global is installed once, read-only, with exactly the documented members', async () => {
  const page = await fixture.open();
  const facts = await inPage(
    page,
    `const d = Object.getOwnPropertyDescriptor(window, 'MarovaneUI');
     const again = document.createElement('script');
     const errors = [];
     window.addEventListener('error', (e) => errors.push(e.message));
     return new Promise((resolve) => {
       again.onload = () => resolve({
         enumerable: d.enumerable, writable: d.writable, configurable: d.configurable,
         frozen: Object.isFrozen(d.value), members: Object.keys(d.value).sort(),
         same: window.MarovaneUI === d.value, errors,
       });
       again.type = 'module';
       again.src = 'ui/main.js?again';
       document.body.appendChild(again);
     });`,
  );
  assert.deepEqual(facts, {
    enumerable: true,
    writable: false,
    configurable: false,
    frozen: true,
    members: ['configure', 'define', 'describe', 'icon', 'list', 'loading', 'mount', 'render', 'setLoading', 'setLocale', 'validate'],
    same: true,
    errors: ['Uncaught TypeError: window.MarovaneUI is already installed.'],
  });
});

test('without a DOM document the runtime refuses to load', async () => {
  const entry = pathToFileURL(path.join(WEB_DIR, 'ui', 'main.js')).href;
  await assert.rejects(import(entry), { name: 'TypeError', message: 'MarovaneUI requires a DOM document.' });
});

test('mount: targets, one live tree per host, destroy', async () => {
  const page = await fixture.open();
  const facts = await inPage(
    page,
    `const missing = caught(() => ui.mount('#nope', { component: 'mv-btn' }));
     const notTarget = caught(() => ui.mount(42, { component: 'mv-btn' }));
     const first = ui.mount('#host', { component: 'mv-btn', props: { id: 'a' } });
     const second = ui.mount(document.getElementById('host'), { component: 'mv-btn', props: { id: 'b' } });
     const host = document.getElementById('host');
     const afterRemount = [host.children.length, host.firstElementChild.id, first.root];
     const firstUse = caught(() => first.update({ props: { id: 'c' } }));
     second.destroy();
     second.destroy();
     return { missing, notTarget, afterRemount, firstUse, empty: host.childNodes.length,
              root: second.root, used: caught(() => second.getSnapshot()),
              frozen: Object.isFrozen(second) };`,
  );
  assert.deepEqual(facts, {
    missing: 'TypeError: Mount target "#nope" was not found.',
    notTarget: 'TypeError: mount target must be a selector or DOM Element.',
    afterRemount: [1, 'b', null],
    firstUse: 'TypeError: MarovaneUI instance is destroyed.',
    empty: 0,
    root: null,
    used: 'TypeError: MarovaneUI instance is destroyed.',
    frozen: true,
  });
});

test('update merges props over what the user sees and refuses bad patches', async () => {
  const page = await fixture.open();
  const facts = await inPage(
    page,
    `const card = ui.mount('#host', { component: 'mv-card', props: { id: 'c', title: 'Old', body: 'Body' },
      children: [{ component: 'mv-input', props: { id: 'i', value: 'given' } }] });
     const input = document.getElementById('i');
     input.value = 'typed';
     input.dispatchEvent(new Event('input', { bubbles: true }));
     card.update({ props: { title: 'New' } });
     const after = {
       title: card.root.querySelector('.mv-card__title').textContent,
       body: card.root.querySelector('.mv-card__meta').textContent,
       typed: document.getElementById('i').value,
       snapshotValue: card.getSnapshot().children[0].props.value,
     };
     const root = card.root;
     const errors = [
       caught(() => card.update('x')),
       caught(() => card.update({ color: 1, style: 2 })),
       caught(() => card.update({ component: 'mv-btn' })),
       caught(() => card.update({ props: { layout: 'diagonal', body: null } })),
     ];
     const snapshot = card.getSnapshot();
     return { after, errors, kept: card.root === root,
              frozen: Object.isFrozen(snapshot) && Object.isFrozen(snapshot.props) && Object.isFrozen(snapshot.children[0].props) };`,
  );
  assert.deepEqual(facts.after, { title: 'New', body: 'Body', typed: 'typed', snapshotValue: 'typed' });
  assert.deepEqual(facts.errors, [
    'TypeError: update patch must be a plain object.',
    'TypeError: update.color is not allowed. update.style is not allowed.',
    'TypeError: An instance component cannot be changed.',
    'TypeError: config.props.body must contain JSON-serializable component data. config.props.layout must be stack, row, grid, split, profile, workspace, fact, bar, inbox, queue, thread, context.',
  ]);
  assert.ok(facts.kept, 'a refused update leaves the tree in place');
  assert.ok(facts.frozen);
});

test('the switch couples state and checked across user changes, update and setState', async () => {
  const page = await fixture.open();
  const read = `const box = () => s.root.querySelector('input');
     const now = () => [box().checked, s.root.getAttribute('data-state'), s.getSnapshot().props.checked, s.getSnapshot().state];`;
  const facts = await inPage(
    page,
    `const s = ui.mount('#host', { component: 'mv-switch', props: { id: 'dock', checked: true, message: 'Dock' }, state: 'on' });
     ${read}
     const steps = { mounted: now() };
     box().click();
     steps.userOff = now();
     s.update({ props: { message: 'Still the dock' } });
     steps.unrelatedUpdate = now();
     s.update({ props: { checked: true } });
     steps.checkedTrue = now();
     s.update({ state: 'off' });
     steps.stateOff = now();
     s.setState('on', { reason: 'test' });
     steps.setStateOn = now();
     steps.badDetail = caught(() => s.setState('off', { fn: () => 1 }));
     return steps;`,
  );
  assert.deepEqual(facts, {
    mounted: [true, 'on', true, 'on'],
    userOff: [false, 'off', false, 'off'],
    unrelatedUpdate: [false, 'off', false, 'off'],
    checkedTrue: [true, 'on', true, 'on'],
    stateOff: [false, 'off', false, 'off'],
    setStateOn: [true, 'on', true, 'on'],
    badDetail: 'TypeError: detail.fn must contain serializable data only.',
  });
});

test('send runs a command or emits a declared event', async () => {
  const page = await fixture.open();
  const facts = await inPage(
    page,
    `const seen = [];
     const host = document.getElementById('host');
     for (const type of ['mv:btn:activate', 'mv:alert:dismiss']) host.addEventListener(type, (e) => seen.push([type, e.detail.payload]));
     const btn = ui.mount('#host', { component: 'mv-btn', props: { id: 'b', action: 'go' } });
     const errors = [caught(() => btn.send('Bad name')), caught(() => btn.send('open'))];
     btn.send('activate', { value: 1 });
     const alert = ui.mount('#host', { component: 'mv-alert', props: { id: 'a', title: 'T' }, variant: 'warning' });
     alert.send('dismiss', { reason: 'timeout' });
     return { errors, seen, hidden: alert.root.hidden };`,
  );
  assert.deepEqual(facts, {
    errors: [
      'TypeError: Event name must be a declared lower-camel or kebab-case name.',
      'TypeError: Event "open" is not declared for mv-btn.',
    ],
    seen: [
      ['mv:btn:activate', { value: 1 }],
      ['mv:alert:dismiss', { reason: 'timeout' }],
    ],
    hidden: true,
  });
});

test('the runtime language: setLocale, configure, messages, the app locale', async () => {
  const page = await fixture.open();
  const facts = await inPage(
    page,
    `const inst = ui.mount('#host', { component: 'mv-card', children: [
        { component: 'mv-btn', props: { id: 'plain' } },
        { component: 'mv-btn', props: { id: 'named', message: { en: 'Install', ru: 'Установить' } } },
        { component: 'mv-btn', props: { id: 'keyed', message: 'Close' } },
     ] });
     const other = ui.mount('#other', { component: 'mv-app', props: { locale: 'en', layout: 'window' },
        children: [{ component: 'mv-btn', props: { id: 'pinned' } }] });
     const texts = () => ['plain', 'named', 'keyed', 'pinned'].map((id) => document.getElementById(id).textContent);
     const out = { en: texts() };
     const root = inst.root;
     ui.setLocale('ru');
     out.ru = texts();
     out.rootKept = inst.root === root;
     const ruRoot = inst.root;
     ui.setLocale('ru');
     out.secondCallKept = inst.root === ruRoot;
     out.de = caught(() => ui.setLocale('de'));
     ui.configure({ messages: { ru: { Close: 'Закрыть' } } });
     out.messages = texts();
     out.errors = [
       caught(() => ui.configure(5)),
       caught(() => ui.configure({ theme: 'dark' })),
       caught(() => ui.configure({ locale: 'fr' })),
       caught(() => ui.configure({ messages: [] })),
       caught(() => ui.configure({ messages: { de: {} } })),
       caught(() => ui.configure({ messages: { en: { a: 1 } } })),
     ];
     ui.setLocale('en');
     out.back = texts();
     other.destroy();
     inst.destroy();
     return out;`,
  );
  assert.deepEqual(facts, {
    en: ['Continue', 'Install', 'Close', 'Continue'],
    ru: ['Продолжить', 'Установить', 'Close', 'Continue'],
    rootKept: true,
    secondCallKept: true,
    de: 'TypeError: Locale must be "en" or "ru".',
    messages: ['Продолжить', 'Установить', 'Закрыть', 'Continue'],
    errors: [
      'TypeError: configure options must be a plain object.',
      'TypeError: Unknown configure option "theme".',
      'TypeError: Locale must be "en" or "ru".',
      'TypeError: messages must be a plain object.',
      'TypeError: messages supports plain string dictionaries for en and ru only.',
      'TypeError: messages supports plain string dictionaries for en and ru only.',
    ],
    back: ['Continue', 'Install', 'Close', 'Continue'],
  });
});

test('registry helpers: define, describe, list, loading, render, icon', async () => {
  const page = await fixture.open();
  const facts = await inPage(
    page,
    `const def = ui.define('mv-note', { family: 'feedback', props: ['text'], events: ['open'] });
     const tree = ui.loading({ component: 'mv-card', children: [{ component: 'mv-btn' }, { component: 'mv-progress' }] });
     const element = ui.render({ component: 'mv-note', children: ['hello'] });
     const image = ui.icon('x', 16, { label: { en: 'Close', ru: 'Закрыть' } });
     return {
       twice: caught(() => ui.define('mv-note', {})),
       unknown: caught(() => ui.describe('mv-nope')),
       describeFrozen: Object.isFrozen(ui.describe('mv-btn')) && Object.isFrozen(ui.describe('mv-btn').props),
       noteProps: def.props,
       names: ui.list().map((d) => d.name).slice(0, 12),
       loading: [tree.props.loading, tree.children[0].props.loading, tree.children[1].props.loading, Object.isFrozen(tree)],
       rendered: [element.className, element.textContent, element.isConnected],
       icon: [image.getAttribute('src'), image.width, image.alt, image.getAttribute('aria-hidden')],
       badIcon: [caught(() => ui.icon('x', 17)), caught(() => ui.icon('x', 16, { color: 'red' }))],
     };`,
  );
  assert.deepEqual(facts, {
    twice: 'TypeError: Component "mv-note" is already defined.',
    unknown: 'TypeError: Unknown component "mv-nope".',
    describeFrozen: true,
    noteProps: ['text', 'loading'],
    names: ['mv-app', 'mv-card', 'mv-btn', 'mv-field', 'mv-input', 'mv-input-group', 'mv-segment', 'mv-switch', 'mv-select', 'mv-progress', 'mv-status', 'mv-alert'],
    loading: [true, true, undefined, true],
    rendered: ['mv-note', 'hello', false],
    icon: ['assets/icons/x.svg', 16, 'Close', null],
    badIcon: ['TypeError: Icon size must be 16, 18, 20, 22 or 24.', 'TypeError: icon options support only label and decorative.'],
  });
});
