// A mouse drag from a press: reports the movement since the press, and the
// element under the pointer when it is released.
export function startDrag(
  e: { clientX: number; clientY: number; preventDefault: () => void },
  onMove: (dx: number, dy: number) => void,
  onEnd?: (dropTarget: Element | null) => void,
): void {
  e.preventDefault();
  const x0 = e.clientX;
  const y0 = e.clientY;
  const move = (ev: MouseEvent) => onMove(ev.clientX - x0, ev.clientY - y0);
  const up = (ev: MouseEvent) => {
    window.removeEventListener('mousemove', move);
    window.removeEventListener('mouseup', up);
    onEnd?.(document.elementFromPoint(ev.clientX, ev.clientY));
  };
  window.addEventListener('mousemove', move);
  window.addEventListener('mouseup', up);
}
