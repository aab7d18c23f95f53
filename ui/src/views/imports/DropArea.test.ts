import { describe, expect, it } from 'vitest';
import { droppedPathIn } from './DropArea';

const area = { left: 100, top: 50, right: 300, bottom: 150 };

describe('a file dropped on the area', () => {
  it.each([
    [{ paths: ['/tmp/a.ofx'], position: { x: 200, y: 100 } }, '/tmp/a.ofx'],
    [{ paths: ['', '/tmp/b.pdf'], position: { x: 100, y: 150 } }, '/tmp/b.pdf'],
    [{ paths: ['/tmp/a.ofx'], position: { x: 99, y: 100 } }, null],
    [{ paths: ['/tmp/a.ofx'], position: { x: 200, y: 151 } }, null],
    [{ paths: ['/tmp/a.ofx'] }, null],
    [{ paths: [], position: { x: 200, y: 100 } }, null],
    [{ paths: '/tmp/a.ofx', position: { x: 200, y: 100 } }, null],
    [{ paths: [42], position: { x: 200, y: 100 } }, null],
    [null, null],
  ])('%j gives %s', (payload, want) => {
    expect(droppedPathIn(payload, area)).toBe(want);
  });
});
