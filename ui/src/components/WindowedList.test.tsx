import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { WindowedList } from './WindowedList';

// jsdom draws nothing, so the test lays the page out itself: a scroll area
// 400 px tall whose list starts at its top, and items as tall as their
// data-h says (the heading of a day 30 px, a row 50 px).
const VIEW = 400;
let scrollTop = 0;

function layout() {
  const proto = HTMLElement.prototype;
  const rect = (top: number, height: number) =>
    ({ top, bottom: top + height, height, left: 0, right: 0, width: 0, x: 0, y: top, toJSON: () => ({}) }) as DOMRect;
  vi.spyOn(proto, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    if (this.dataset.testid === 'scroller') return rect(0, VIEW);
    if (this.dataset.testid === 'list') return rect(-scrollTop, 0);
    if (this.classList.contains('windowed-item')) {
      const inner = this.firstElementChild as HTMLElement | null;
      return rect(0, Number(inner?.dataset.h ?? 0));
    }
    return rect(0, 0);
  });
  Object.defineProperty(proto, 'clientHeight', {
    configurable: true,
    get(this: HTMLElement) {
      return this.dataset.testid === 'scroller' ? VIEW : 0;
    },
  });
  Object.defineProperty(proto, 'scrollTop', {
    configurable: true,
    get: () => scrollTop,
    set: (v: number) => {
      scrollTop = v;
    },
  });
}

interface Item {
  id: string;
  head: boolean;
}

// Every tenth item heads a day.
const makeItems = (n: number, prefix = 'i'): Item[] =>
  Array.from({ length: n }, (_, i) => ({ id: `${prefix}${i}`, head: i % 10 === 0 }));

function List({ items }: { items: Item[] }) {
  return (
    <div data-testid="scroller" style={{ overflowY: 'auto' }}>
      <WindowedList
        testId="list"
        items={items}
        keyOf={(i) => i.id}
        kindOf={(i) => (i.head ? 'head' : 'row')}
        estimate={40}
        render={(i) => (
          <span data-h={i.id === 'i95' ? 150 : i.head ? 30 : 50} data-id={i.id}>
            {i.id}
          </span>
        )}
      />
    </div>
  );
}

const drawnIds = () => [...document.querySelectorAll('[data-id]')].map((e) => (e as HTMLElement).dataset.id);
const listHeight = () => parseFloat(screen.getByTestId('list').style.height);
const topOf = (id: string) => parseFloat((document.querySelector(`[data-id="${id}"]`)!.parentElement as HTMLElement).style.top);

function scrollTo(y: number) {
  scrollTop = y;
  act(() => void fireEvent.scroll(screen.getByTestId('scroller')));
}

describe('windowed list', () => {
  beforeEach(() => {
    scrollTop = 0;
    layout();
  });
  afterEach(() => {
    vi.restoreAllMocks();
    delete (HTMLElement.prototype as { clientHeight?: number }).clientHeight;
    delete (HTMLElement.prototype as { scrollTop?: number }).scrollTop;
  });

  it('draws a screenful of 100,000 items in a box of their measured height', () => {
    render(<List items={makeItems(100_000)} />);
    const drawn = drawnIds();
    expect(drawn[0]).toBe('i0');
    // 400 px in view and 400 px drawn past each edge: a few dozen items.
    expect(drawn.length).toBeGreaterThan(8);
    expect(drawn.length).toBeLessThan(40);
    // Drawn items as measured, the rest as their kind: 10,000 headings of 30 px, 90,000 rows of 50 px.
    expect(listHeight()).toBe(10_000 * 30 + 90_000 * 50);
    expect(topOf('i1')).toBe(30);
    expect(topOf('i2')).toBe(80);
  });

  it('follows the scroll to the middle and to the end', () => {
    render(<List items={makeItems(100_000)} />);
    // Each block of ten items is 30 + 9 × 50 = 480 px: item 50,000 starts at 2,400,000.
    scrollTo(2_400_000);
    let drawn = drawnIds();
    expect(drawn).toContain('i50000');
    expect(drawn).toContain('i50005');
    expect(drawn.length).toBeLessThan(40);
    // Each drawn item sits exactly below everything above it.
    for (const id of drawn) {
      const n = Number(id!.slice(1));
      expect(topOf(id!)).toBe(Math.floor(n / 10) * 480 + (n % 10 ? 30 + ((n % 10) - 1) * 50 : 0));
    }

    scrollTo(4_800_000 - VIEW);
    drawn = drawnIds();
    expect(drawn[drawn.length - 1]).toBe('i99999');
    expect(topOf('i99999')).toBe(4_800_000 - 50);
  });

  it('keeps the first item in view in place when an item above it turns out taller than its kind', () => {
    render(<List items={makeItems(1000)} />);
    // Item 100 starts at 10 × 480 = 4,800; item 95, drawn above the view,
    // is 150 px where its kind is 50.
    scrollTo(4_800);
    expect(drawnIds()).toContain('i95');
    expect(scrollTop).toBe(4_900);
    scrollTo(4_900 + 5 * 480);
    expect(drawnIds()).toContain('i150');
  });

  it('draws the new items when the list is replaced by a shorter one', () => {
    const { rerender } = render(<List items={makeItems(100_000)} />);
    scrollTo(2_400_000);
    rerender(<List items={makeItems(5, 'n')} />);
    scrollTo(0);
    expect(drawnIds()).toEqual(['n0', 'n1', 'n2', 'n3', 'n4']);
    expect(listHeight()).toBe(30 + 4 * 50);
  });
});
