// @ts-check
// One listener per event type on the element a tree is shown in. A renderer's listeners are kept
// by the element they name and served from there, so they live as long as their element does
// and an update that keeps an element keeps its listeners without attaching anything again.

// Events that reach only their target (in the capture phase they still pass the root).
const TARGET_ONLY = new Set(['blur', 'focus', 'load', 'error', 'mouseenter', 'mouseleave']);

export class Listeners {
  constructor() {
    /** @type {Element | null} the element the capture listeners are on */
    this.root = null;
    /** @type {WeakMap<EventTarget, { record: any, type: string, handler: (event: Event) => void }[]>} */
    this.byNode = new WeakMap();
    /** @type {Set<string>} */
    this.types = new Set();
    this.relay = (/** @type {Event} */ event) => this.dispatch(event);
  }

  /** Serves the listeners from `root` from now on. */
  attachTo(root) {
    if (root === this.root) return;
    this.detach();
    this.root = root;
    for (const type of this.types) root.addEventListener(type, this.relay, true);
  }

  detach() {
    if (this.root) for (const type of this.types) this.root.removeEventListener(type, this.relay, true);
    this.root = null;
  }

  /** @param {{ record: any, node: EventTarget, type: string, handler: (event: Event) => void }} entry */
  add({ record, node, type, handler }) {
    // A patched element serves the new record's listeners; those of the records it showed before go.
    const list = (this.byNode.get(node) || []).filter((entry) => !entry.record.disposed);
    list.push({ record, type, handler });
    this.byNode.set(node, list);
    if (!this.types.has(type)) {
      this.types.add(type);
      this.root?.addEventListener(type, this.relay, true);
    }
  }

  /** Runs the handlers on the event's path from its target up to the root, in bubbling order. */
  dispatch(event) {
    const path = [];
    const last = TARGET_ONLY.has(event.type) ? event.target : this.root;
    for (let node = /** @type {Node | null} */ (event.target); node; node = node.parentNode) {
      path.push(node);
      if (node === last) break;
    }
    for (const node of path) {
      for (const { record, type, handler } of this.byNode.get(node) || []) {
        if (type === event.type && !record.disposed) handler(event);
      }
    }
  }
}
