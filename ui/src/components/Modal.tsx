import type { ReactNode } from 'react';
import { X } from 'lucide-react';

export interface ModalProps {
  title: string;
  subtitle?: ReactNode;
  onClose: () => void;
  children: ReactNode;
  label?: string;
  wide?: boolean;
  testId?: string;
}

// A dialog over the screen; the screen behind stays as it was.
export function Modal({ title, subtitle, onClose, children, label, wide, testId }: ModalProps) {
  return (
    <div className="modal-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div
        className={wide ? 'modal modal-wide' : 'modal'}
        role="dialog"
        aria-modal="true"
        aria-label={label ?? title}
        data-testid={testId}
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
