// @ts-check
// A record reports a user action as `mv:{short}:{event}` from its root: bubbling, not crossing
// shadow roots, with a deep-frozen envelope. Nothing leaves a disposed record or an undeclared
// event; the payload is copied.
import { snapshotOf } from './build.js';
import { copyData, dataErrors, deepFreeze } from './data.js';

export function emit(record, name, payload) {
  if (record.disposed || !record.root || !record.def.events.includes(name)) return false;
  const data = payload === undefined ? null : payload;
  if (dataErrors(data, 'payload').length) return false;
  const snapshot = snapshotOf(record);
  const id = snapshot.props.id === undefined ? null : snapshot.props.id;
  const detail = deepFreeze({ id, component: record.short, event: name, snapshot, payload: copyData(data) });
  record.root.dispatchEvent(
    new CustomEvent(`mv:${record.short}:${name}`, { bubbles: true, composed: false, detail }),
  );
  return true;
}
