// Redraw continuity: patched elements keep focus and selection, bars glide, spinners keep their
// phase, and replaced trees fall silent.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useFixture } from './harness.mjs';

const fixture = useFixture();

const installCard = (pct, extra = {}) => ({
  component: 'mv-card',
  props: { id: 'installer-card', framed: true, icon: 'download', title: 'Installing Marovane', body: 'Step 2 of 2', ...extra },
  children: [
    { component: 'mv-progress', props: { id: 'installer-progress', label: 'Downloading', value: pct, max: 100 }, state: 'running' },
    { component: 'mv-status', props: { icon: 'shield-check', message: 'Only verified files are installed' } },
    {
      component: 'mv-card',
      props: { framed: false, layout: 'row' },
      children: [{ component: 'mv-btn', props: { id: 'installer-cancel', message: 'Cancel', icon: 'x', action: 'cancel' }, variant: 'secondary' }],
    },
  ],
});

test('a focused element whose config changed stays, focused, with its selection, showing the new config', async () => {
  const page = await fixture.open();
  const facts = await page.evaluate((config) => {
    const card = MarovaneUI.mount('#host', config);
    const before = document.getElementById('installer-cancel');
    before.focus();
    const row = config.children[2];
    const button = row.children[0];
    const rebuilt = { ...row, children: [{ ...button, props: { ...button.props, message: 'Stop' } }] };
    card.update({ children: [config.children[0], config.children[1], rebuilt] });
    const byId = [document.activeElement.id, document.activeElement === before, before.textContent];

    const form = MarovaneUI.mount('#other', { component: 'mv-card', children: [{ component: 'mv-input', props: { value: 'hello world' } }] });
    const input = form.root.querySelector('input');
    input.focus();
    input.setSelectionRange(2, 7, 'backward');
    form.update({ children: [{ component: 'mv-input', props: { value: 'hello world', placeholder: 'Name' } }] });
    const now = document.activeElement;
    return { byId, byIndex: [now === input, now.tagName, now.value, now.selectionStart, now.selectionEnd, now.selectionDirection, now.placeholder] };
  }, installCard(40));
  assert.deepEqual(facts, {
    byId: ['installer-cancel', true, 'Stop'],
    byIndex: [true, 'INPUT', 'hello world', 2, 7, 'backward', 'Name'],
  });
});

test('a disabled element does not get the focus back', async () => {
  const page = await fixture.open();
  const focused = await page.evaluate(() => {
    const b = MarovaneUI.mount('#host', { component: 'mv-btn', props: { id: 'installer-install' } });
    b.root.focus();
    b.update({ props: { disabled: true } });
    return document.activeElement === document.body;
  });
  assert.ok(focused);
});

// Frames are handed out by the test (a busy machine may draw none for a long while), so the glide
// is checked at chosen frame times; the 400 ms timer is real, or the page clock's where a test
// moves it.
const MANUAL_FRAMES = `
  window.frames = [];
  window.requestAnimationFrame = (fn) => window.frames.push(fn);
  window.cancelAnimationFrame = () => {};
  window.runFrame = (at) => { const due = window.frames; window.frames = []; due.forEach((fn) => fn(at)); };`;

test('a bar that grew glides there in 400 ms with an ease-out; one that shrank jumps', async () => {
  const page = await fixture.open();
  const result = await page.evaluate(`(async ([c40, c45, c0]) => {
    ${MANUAL_FRAMES}
    const card = MarovaneUI.mount('#host', c40);
    const bar = () => document.querySelector('#installer-progress progress');
    const t0 = performance.now();
    card.update({ children: c45.children });
    const t1 = performance.now();
    const values = [bar().value];
    for (const at of [100, 200, 300]) {
      window.runFrame(t1 + at);
      values.push(bar().value);
    }
    window.runFrame(t1 + 400);
    values.push(bar().value);
    const textAt45 = document.querySelector('.mv-progress__value').textContent;
    card.update({ children: c0.children });
    return { values, slack: t1 - t0, textAt45, dropped: bar().value, pending: window.frames.length };
  })(${JSON.stringify([installCard(40), installCard(45), installCard(0)])})`);
  const eased = (ms) => 40 + 5 * (1 - (1 - Math.min(1, Math.max(0, ms) / 400)) ** 3);
  const [start, ...frames] = result.values;
  assert.equal(start, 40);
  [100, 200, 300].forEach((at, i) => {
    // The glide starts somewhere inside update(), between t0 and t1, so at a
    // frame at t1 + at it has run at least `at` and at most `at + slack` ms,
    // however slow a loaded machine makes update() itself.
    const v = frames[i];
    assert.ok(v >= eased(at) - 1e-9 && v <= eased(at + result.slack) + 1e-9, `${v} at ${at} ms is off the cubic ease-out`);
  });
  assert.ok(frames[0] > 42.5, 'eases out: more than half the way after a quarter');
  if (result.slack < 100) assert.ok(frames[2] < 45, 'still gliding at 300 ms');
  assert.equal(frames[3], 45);
  assert.equal(result.textAt45, '45%', 'the number is exact at once');
  assert.equal(result.dropped, 0);
  assert.equal(result.pending, 0, 'a bar that shrank asks for no frames');
});

test('without frames the 400 ms timer lands the exact value', async () => {
  const page = await fixture.open();
  await page.clock.install({ time: 0 });
  await page.clock.pauseAt(1000);
  const early = await page.evaluate(`(([c40, c45]) => {
    ${MANUAL_FRAMES}
    const card = MarovaneUI.mount('#host', c40);
    card.update({ children: c45.children });
    return document.querySelector('#installer-progress progress').value;
  })(${JSON.stringify([installCard(40), installCard(45)])})`);
  await page.clock.runFor(450);
  const result = [early, await page.evaluate(() => document.querySelector('#installer-progress progress').value)];
  assert.deepEqual(result, [40, 45]);
});

test('under reduced motion a growing bar is shown at its value at once', async () => {
  const page = await fixture.open({ reducedMotion: 'reduce' });
  const value = await page.evaluate(([c40, c45]) => {
    const card = MarovaneUI.mount('#host', c40);
    card.update({ children: c45.children });
    return document.querySelector('#installer-progress progress').value;
  }, [installCard(40), installCard(45)]);
  assert.equal(value, 45);
});

test('a redrawn spinner keeps turning from the document clock, not from its redraw', async () => {
  const page = await fixture.open();
  const facts = await page.evaluate(async (config) => {
    const card = MarovaneUI.mount('#host', config);
    await new Promise((r) => setTimeout(r, 300));
    card.update({ props: { body: 'later' } });
    const mark = document.querySelector('.mv-progress__mark');
    const [animation] = mark.getAnimations();
    return {
      name: animation.animationName,
      startTime: animation.startTime,
      inPhase: Math.abs(animation.currentTime - document.timeline.currentTime) < 1,
    };
  }, installCard(40));
  assert.deepEqual(facts, { name: 'mv-test-turn', startTime: 0, inPhase: true });
});

test('a replaced tree reports nothing, even for an action that finishes late', async () => {
  const page = await fixture.open();
  const seen = await page.evaluate(async () => {
    const seen = [];
    const listen = (node) => {
      for (const type of ['mv:btn:activate', 'mv:input:input', 'mv:input-group:action']) {
        node.addEventListener(type, (e) => seen.push(`${type} ${e.detail.id}`));
      }
    };
    listen(document);
    let release;
    navigator.clipboard.writeText = () => new Promise((resolve) => (release = resolve));
    // Mounting again replaces the whole tree.
    const children = (ariaMessage) => [
      { component: 'mv-btn', props: { id: 'b', ariaMessage } },
      { component: 'mv-input', props: { id: 'i', ariaMessage } },
      { component: 'mv-input-group', variant: 'copy', props: { id: 'g', value: 'log', ariaMessage } },
    ];
    MarovaneUI.mount('#host', { component: 'mv-card', children: children('first') });
    const old = { b: document.getElementById('b'), i: document.getElementById('i'), g: document.querySelector('#g button') };
    old.g.click(); // the copy is still pending
    MarovaneUI.mount('#host', { component: 'mv-card', children: children('replaced') });
    listen(old.b);
    listen(old.i);
    old.b.click();
    old.i.dispatchEvent(new Event('input', { bubbles: true }));
    release();
    await new Promise((r) => setTimeout(r, 0)); // after the copy's continuation
    document.getElementById('b').click(); // the live tree still reports
    return seen;
  });
  assert.deepEqual(seen, ['mv:btn:activate b']);
});

test('a tree mounted inside another stays on screen when the outer one is redrawn', async () => {
  const page = await fixture.open();
  const facts = await page.evaluate(() => {
    const shell = MarovaneUI.mount('#host', { component: 'mv-app', props: { layout: 'window' },
      children: [{ component: 'mv-card', props: { id: 'installer-host', framed: false } }] });
    const card = MarovaneUI.mount('#installer-host', { component: 'mv-btn', props: { id: 'installer-close' } });
    const oldSlot = document.getElementById('installer-host');
    MarovaneUI.setLocale('ru');
    const slot = document.getElementById('installer-host');
    const out = [slot === oldSlot, slot.isConnected, card.root.parentElement === slot, card.root.textContent];
    card.update({ props: { message: 'Закрыть' } });
    out.push(document.getElementById('installer-close').textContent, slot.children.length);
    MarovaneUI.setLocale('en');
    shell.destroy();
    return out;
  });
  assert.deepEqual(facts, [true, true, true, 'Продолжить', 'Закрыть', 1]);
});

test('an update patches the tree in place: only what changed is touched, and kept parts still act', async () => {
  const page = await fixture.open();
  const facts = await page.evaluate((config) => {
    const card = MarovaneUI.mount('#host', config);
    const status = () => card.root.querySelector('.mv-status');
    const first = { status: status(), bar: card.root.querySelector('progress'), root: card.root, cancel: document.getElementById('installer-cancel') };
    const touched = new Set();
    const watcher = new MutationObserver((records) => {
      for (const r of records) touched.add((r.target.nodeType === Node.TEXT_NODE ? r.target.parentElement : r.target).className);
    });
    watcher.observe(card.root, { subtree: true, childList: true, attributes: true, characterData: true });
    card.update({ children: [{ ...config.children[0], props: { ...config.children[0].props, value: 60 } }, ...config.children.slice(1)] });
    watcher.takeRecords().forEach((r) => touched.add((r.target.nodeType === Node.TEXT_NODE ? r.target.parentElement : r.target).className));
    watcher.disconnect();
    const kept = {
      root: card.root === first.root,
      status: status() === first.status,
      bar: card.root.querySelector('progress') === first.bar,
      cancel: document.getElementById('installer-cancel') === first.cancel,
      value: card.root.querySelector('[role="progressbar"]').getAttribute('aria-valuenow'),
      touched: [...touched].sort(),
    };
    let activations = 0;
    document.getElementById('host').addEventListener('mv:btn:activate', () => activations++);
    first.cancel.click();
    const changed = [...config.children];
    changed[1] = { ...changed[1], props: { ...changed[1].props, message: 'Checked' } };
    card.update({ props: { title: 'Again' }, children: changed });
    const patched = { status: status() === first.status, text: status().textContent, title: card.root.querySelector('.mv-card__title').textContent };

    // A dismissed alert is drawn again by an update that asks for it.
    const note = MarovaneUI.mount('#other', { component: 'mv-card', children: [{ component: 'mv-alert', props: { title: 'Saved', dismissible: true } }] });
    note.root.querySelector('.mv-alert__close').click();
    note.update({ props: { title: 'Later' } });
    return { kept, activations, patched, alertShown: !note.root.querySelector('.mv-alert').hidden };
  }, installCard(40));
  assert.deepEqual(facts, {
    kept: {
      root: true,
      status: true,
      bar: true,
      cancel: true,
      value: '60',
      touched: ['mv-progress is-running', 'mv-progress__bar', 'mv-progress__value'],
    },
    activations: 1,
    patched: { status: true, text: 'Checked', title: 'Again' },
    alertShown: true,
  });
});

test('controls patched in place act on the elements on screen, and children keep their elements by id', async () => {
  const page = await fixture.open();
  const facts = await page.evaluate(() => {
    const seen = [];
    for (const type of ['mv:switch:change', 'mv:segment:change', 'mv:input:input', 'mv:select:change']) {
      document.addEventListener(type, (e) => seen.push(`${e.detail.id} ${JSON.stringify(e.detail.payload.value)}`));
    }
    const controls = (label, extra = []) => [
      ...extra,
      { component: 'mv-switch', props: { id: 's', message: label } },
      { component: 'mv-segment', props: { id: 'g', ariaMessage: label, items: ['a', 'b', 'c'] } },
      { component: 'mv-input', props: { id: 'i', placeholder: label, value: 'typed' } },
      { component: 'mv-select', props: { id: 'o', ariaLabel: label, options: ['x', 'y'], value: 'x' } },
      { component: 'mv-field', props: { label } },
    ];
    const card = MarovaneUI.mount('#host', { component: 'mv-card', children: controls('first') });
    const ids = ['s', 'g', 'i', 'o'];
    const first = ids.map((id) => document.getElementById(id));
    const fieldInput = document.querySelector('.mv-field input');
    const input = document.getElementById('i');
    input.focus();
    input.setSelectionRange(1, 3);
    // A child added in front: each control keeps its element, found by its id.
    card.update({ children: controls('second', [{ component: 'mv-status', props: { message: 'new' } }]) });
    const same = ids.map((id, i) => document.getElementById(id) === first[i]);
    // A field without an id names its input afresh at each build; the input stays all the same.
    same.push(document.querySelector('.mv-field input') === fieldInput);
    const focus = [document.activeElement === input, input.selectionStart, input.selectionEnd, input.placeholder];

    document.querySelector('#s input').click();
    const segment = document.getElementById('g');
    segment.querySelector('.mv-segment__item').focus();
    segment.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
    input.value = 'typed more';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    const select = document.getElementById('o');
    select.value = 'y';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    const shown = {
      switchState: document.getElementById('s').getAttribute('data-state'),
      active: segment.querySelector('.is-active').textContent,
      focused: document.activeElement.textContent,
    };
    // What the user did is the config from now on; a config value that differs replaces it.
    card.update({ props: { title: 'third' } });
    const kept = [input.value, select.value, document.querySelector('#s input').checked];
    const [sw, seg, typed, chosen, field] = card.getSnapshot().children.slice(1);
    const valued = (kid, value) => ({ ...kid, props: { ...kid.props, value } });
    card.update({ children: [sw, seg, valued(typed, 'reset'), valued(chosen, 'x'), field] });
    const replaced = [input.value, select.value, document.getElementById('i') === input];
    return { same, focus, seen, shown, kept, replaced };
  });
  assert.deepEqual(facts, {
    same: [true, true, true, true, true],
    focus: [true, 1, 3, 'second'],
    seen: ['s true', 'g "b"', 'i "typed more"', 'o "y"'],
    shown: { switchState: 'on', active: 'b', focused: 'b' },
    kept: ['typed more', 'y', true],
    replaced: ['reset', 'x', true],
  });
});
