import type { ReactNode } from 'react';
import { useEffect, useRef } from 'react';
import { X } from 'lucide-react';

// The dialogs on screen, the top one last: Esc closes only that one.
const open: symbol[] = [];

// Esc closes the top dialog as its Cancel would.
export function useEscape(onClose: () => void) {
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const me = Symbol('dialog');
    open.push(me);
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.defaultPrevented || open[open.length - 1] !== me) return;
      e.preventDefault();
      close.current();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      open.splice(open.indexOf(me), 1);
    };
  }, []);
}

export interface ModalProps {
  title: string;
  subtitle?: ReactNode;
  onClose: () => void;
  children: ReactNode;
  label?: string;
  wide?: boolean;
  testId?: string;
}

// Room kept between a focused field and the dialog's edges (or its buttons).
const FOCUS_MARGIN = 8;

// A dialog scrolls its body under buttons that stay at its foot; a field that
// takes the focus is brought out from under them (and from above the top),
// whatever brought the focus there: a click, Tab, or the form itself.
export function keepFocusedInView(dialog: HTMLElement, field: HTMLElement): void {
  const foot = dialog.querySelector(':scope > .modal-form > .modal-actions:last-child');
  if (!foot || foot.contains(field) || field === dialog) return;
  const r = field.getBoundingClientRect();
  const bottom = foot.getBoundingClientRect().top - FOCUS_MARGIN;
  const top = dialog.getBoundingClientRect().top + FOCUS_MARGIN;
  if (r.bottom > bottom) dialog.scrollTop += Math.min(r.bottom - bottom, r.top - top);
  else if (r.top < top) dialog.scrollTop -= top - r.top;
}

// A dialog over the screen; the screen behind stays as it was. Its body
// scrolls inside the dialog, so the buttons at its foot stay in view at any
// window size.
export function Modal({ title, subtitle, onClose, children, label, wide, testId }: ModalProps) {
  useEscape(onClose);
  const box = useRef<HTMLDivElement>(null);
  return (
    <div className="modal-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div
        ref={box}
        className={wide ? 'modal modal-wide' : 'modal'}
        role="dialog"
        aria-modal="true"
        aria-label={label ?? title}
        data-testid={testId}
        onFocus={(e) => {
          const field = e.target as HTMLElement;
          // After the browser's own scrolling for the focus, which ignores the buttons.
          requestAnimationFrame(() => box.current && keepFocusedInView(box.current, field));
        }}
      >
        <header className="modal-head">
          <div>
            <h2>{title}</h2>
            {subtitle && <p>{subtitle}</p>}
          </div>
          <button type="button" className="icon-button" title="Fechar" onClick={onClose}>
            <X size={16} />
          </button>
        </header>
        {children}
      </div>
    </div>
  );
}
