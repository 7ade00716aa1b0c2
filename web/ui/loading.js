// @ts-check
// `loading(config)`: the same config shown busy.
import { assertValid } from './config.js';
import { copyData, deepFreeze, has, isConfigLike, isPlainObject } from './data.js';

// Components whose own job is to show progress; `loading(config)` leaves them alone.

const LOADING_INDICATORS = new Set(['mv-loading-state', 'mv-skeleton', 'mv-progress', 'mv-table-state']);

function withLoading(value) {
  if (Array.isArray(value)) return value.map(withLoading);
  if (!isConfigLike(value) || !has(value, 'component')) return copyData(value);
  const out = copyData(value);
  out.props = isPlainObject(out.props) ? out.props : {};
  if (!LOADING_INDICATORS.has(value.component)) out.props.loading = true;
  if (value.children !== undefined) out.children = withLoading(value.children);
  if (isPlainObject(value.props)) {
    if (value.props.children !== undefined) out.props.children = withLoading(value.props.children);
    if (isConfigLike(value.props.control)) out.props.control = withLoading(value.props.control);
  }
  return out;
}

export function loading(config) {
  assertValid(config);
  return deepFreeze(withLoading(config));
}
