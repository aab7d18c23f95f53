// Long lists drawn a window at a time: only the items in view (and a margin
// around them) are in the page, with spacers standing for the rest, so a list
// of 100,000 rows costs what a screenful costs. The list scrolls with its
// nearest scrolling ancestor (the screen's scroll area, or a dialog's body).
//
// `useWindowedRange` is the engine, for lists that draw their own elements (a
// table's <tbody>): each drawn item carries `data-window-index` and is a
// direct child of the anchor element. Place the items at `offsetOf(index)`
// in a box `total` tall rather than between spacers where you can: while the
// drawn items are swapped, spacers can leave the page shorter for a moment,
// and WebKit then pulls the scroll position up.
// `WindowedList` is the ready-made <div> list. Heights are measured as items
// are drawn; an item not drawn yet is taken to be as tall as the last
// measured item of its kind.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { ReactNode, RefObject } from 'react';

export interface WindowOptions<T> {
  items: readonly T[];
  keyOf: (item: T) => string;
  // Items of one kind share a height until each is measured (a day heading
  // and a row, say); the estimate stands in before any is.
  kindOf?: (item: T) => string;
  estimate: number;
  // Pixels drawn beyond each edge of the view, so a quick scroll shows no gap.
  overscan?: number;
}

export interface WindowRange {
  start: number;
  end: number; // exclusive
  before: number; // height standing for the items above the window
  after: number; // and below it
  total: number; // the whole list's height
  offsetOf: (index: number) => number; // where an item starts
}

export const WINDOW_INDEX = 'data-window-index';

// Where the page has no layout (tests), the view is taken to be this tall.
const FALLBACK_VIEW = 800;

export function scrollParent(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const oy = getComputedStyle(p).overflowY;
    if (oy === 'auto' || oy === 'scroll' || oy === 'overlay') return p;
  }
  return null;
}

// Heights read back with sub-pixel noise (47.99 for 48) are the same height:
// acting on the noise would redraw and re-pin without end.
const differs = (old: number | undefined, h: number) => old === undefined || Math.abs(old - h) >= 0.5;

// The first index whose item ends below `y`.
export function indexAt(offsets: Float64Array, y: number): number {
  let lo = 0;
  let hi = offsets.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (offsets[mid + 1] <= y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export function useWindowedRange<T>(anchor: RefObject<HTMLElement | null>, o: WindowOptions<T>): WindowRange {
  const { items, estimate } = o;
  const overscan = o.overscan ?? 400;
  const opts = useRef(o);
  opts.current = o;
  const sizes = useRef(new Map<string, number>());
  const kindSizes = useRef(new Map<string, number>());
  // Bumped when a measurement changes what the offsets would be.
  const [version, setVersion] = useState(0);
  const count = items.length;

  const offsets = useMemo(() => {
    const { keyOf, kindOf } = opts.current;
    const out = new Float64Array(count + 1);
    for (let i = 0; i < count; i++) {
      const item = items[i];
      const h =
        sizes.current.get(keyOf(item)) ?? (kindOf ? kindSizes.current.get(kindOf(item)) : undefined) ?? estimate;
      out[i + 1] = out[i] + h;
    }
    return out;
    // `version` stands for the measurements read through the refs.
  }, [items, count, estimate, version]);
  const offsetsRef = useRef(offsets);
  offsetsRef.current = offsets;

  const scroller = useRef<HTMLElement | null | undefined>(undefined);
  const scrollerOf = useCallback(() => {
    const el = anchor.current;
    if (!el) return null;
    if (scroller.current === undefined || (scroller.current && !scroller.current.contains(el)))
      scroller.current = scrollParent(el);
    return scroller.current;
  }, [anchor]);

  // The part of the list in view, in the list's own coordinates.
  const band = useCallback((): { top: number; bottom: number } | null => {
    const el = anchor.current;
    if (!el) return null;
    const s = scrollerOf();
    let viewTop = 0;
    let viewHeight = window.innerHeight;
    if (s) {
      viewTop = s.getBoundingClientRect().top + s.clientTop;
      viewHeight = s.clientHeight;
    }
    const top = viewTop - el.getBoundingClientRect().top;
    return { top, bottom: top + (viewHeight || FALLBACK_VIEW) };
  }, [anchor, scrollerOf]);

  const [range, setRange] = useState(() => ({
    start: 0,
    end: Math.min(count, Math.ceil((FALLBACK_VIEW + overscan) / Math.max(estimate, 1))),
  }));

  const update = useCallback(() => {
    const b = band();
    if (!b) return;
    const offs = offsetsRef.current;
    const n = offs.length - 1;
    const start = indexAt(offs, b.top - overscan);
    const end = Math.min(Math.max(indexAt(offs, b.bottom + overscan) + 1, start), n);
    setRange((r) => (r.start === start && r.end === end ? r : { start, end }));
  }, [band, overscan]);

  // The first item in view stays where it is when heights above it change.
  const pinned = useRef<{ key: string; index: number; offset: number } | null>(null);

  useLayoutEffect(() => {
    const p = pinned.current;
    pinned.current = null;
    if (p && p.index < count && opts.current.keyOf(items[p.index]) === p.key) {
      const delta = offsets[p.index] - p.offset;
      const s = scrollerOf();
      if (delta && s) s.scrollTop += delta;
    }
    update();
  }, [offsets, items, count, scrollerOf, update]);

  useEffect(() => {
    const target: HTMLElement | Window = scrollerOf() ?? window;
    target.addEventListener('scroll', update, { passive: true });
    window.addEventListener('resize', update);
    return () => {
      target.removeEventListener('scroll', update);
      window.removeEventListener('resize', update);
    };
  }, [scrollerOf, update]);

  const observer = useRef<ResizeObserver | null>(null);
  const observed = useRef(new Set<Element>());

  const measureAll = useCallback(() => {
    const el = anchor.current;
    if (!el) return;
    const { keyOf, kindOf, items: list } = opts.current;
    const offs = offsetsRef.current;
    const b = band();
    const first = b ? indexAt(offs, b.top) : 0;
    const seen = new Set<Element>();
    const kinds = new Map<string, number>();
    let changed = false;
    for (const child of el.children) {
      const at = child.getAttribute(WINDOW_INDEX);
      if (at === null) continue;
      seen.add(child);
      if (observer.current && !observed.current.has(child)) {
        observer.current.observe(child);
        observed.current.add(child);
      }
      const index = Number(at);
      if (!(index >= 0 && index < list.length)) continue;
      const h = child.getBoundingClientRect().height;
      if (!h) continue; // not laid out
      const item = list[index];
      const key = keyOf(item);
      if (differs(sizes.current.get(key), h)) {
        sizes.current.set(key, h);
        changed = true;
      }
      const kind = kindOf?.(item);
      if (kind !== undefined) kinds.set(kind, h);
    }
    // A kind's height is the last one measured in this pass, so two items of
    // one kind that differ cannot make the passes swing between them.
    for (const [kind, h] of kinds) {
      if (differs(kindSizes.current.get(kind), h)) {
        kindSizes.current.set(kind, h);
        changed = true;
      }
    }
    for (const old of observed.current) {
      if (!seen.has(old)) {
        observer.current?.unobserve(old);
        observed.current.delete(old);
      }
    }
    if (!changed) return;
    if (first > 0 && first < list.length) pinned.current = { key: keyOf(list[first]), index: first, offset: offs[first] };
    setVersion((v) => v + 1);
  }, [anchor, band]);

  useEffect(() => {
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(() => measureAll());
    observer.current = ro;
    const seen = observed.current;
    return () => {
      ro.disconnect();
      seen.clear();
      observer.current = null;
    };
  }, [measureAll]);

  // After every drawing: new items get measured (and observed).
  useLayoutEffect(() => {
    measureAll();
  });

  const start = Math.min(range.start, count);
  const end = Math.min(Math.max(range.end, start), count);
  const offsetOf = useCallback((index: number) => offsets[Math.min(Math.max(index, 0), count)], [offsets, count]);
  return { start, end, before: offsets[start], after: offsets[count] - offsets[end], total: offsets[count], offsetOf };
}

export function WindowedList<T>({
  className,
  testId,
  render,
  ...o
}: WindowOptions<T> & {
  className?: string;
  testId?: string;
  render: (item: T, index: number) => ReactNode;
}) {
  const anchor = useRef<HTMLDivElement>(null);
  const w = useWindowedRange(anchor, o);
  const drawn: ReactNode[] = [];
  for (let i = w.start; i < w.end; i++) {
    const item = o.items[i];
    drawn.push(
      <div key={o.keyOf(item)} className="windowed-item" style={{ top: w.offsetOf(i) }} {...{ [WINDOW_INDEX]: i }}>
        {render(item, i)}
      </div>,
    );
  }
  // Items are placed over a box of the whole height: swapping the drawn
  // items never changes the scroll height, so the browser never has a
  // shorter page to pull the scroll position back into.
  return (
    <div ref={anchor} className={`windowed-list ${className ?? ''}`} data-testid={testId} style={{ height: w.total }}>
      {drawn}
    </div>
  );
}
