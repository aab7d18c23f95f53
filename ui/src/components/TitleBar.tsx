import type { MouseEvent, ReactNode } from 'react';
import { Copy, Minus, X } from 'lucide-react';
import { services } from '../services';
import { ProductMark } from './ProductMark';

export const APP_VERSION = 'v1.0.0';

export interface TitleBarProps {
  section?: string;
  right?: ReactNode;
}

const ignore = () => {};

export function TitleBar({ section, right }: TitleBarProps) {
  const win = () => services().bridge.window;

  // Any press on the bar that is not on a button moves the window.
  const onMouseDown = (e: MouseEvent<HTMLElement>) => {
    if (e.button !== 0) return;
    if ((e.target as HTMLElement).closest('button, a, input, select, textarea')) return;
    win().startDragging().catch(ignore);
  };

  const close = async () => {
    try {
      await win().destroy();
    } catch {
      await win().close().catch(ignore);
    }
  };

  return (
    <header className="titlebar" data-drag-region onMouseDown={onMouseDown}>
      <div className="titlebar-brand">
        <ProductMark size={18} />
        <span className="titlebar-name">MORVA</span>
        <span className="titlebar-dot">·</span>
        <span className="titlebar-version">{APP_VERSION}</span>
      </div>
      <div className="titlebar-crumb">
        <span>Workspace</span>
        <span className="titlebar-sep">/</span>
        <span className="titlebar-section" data-testid="titlebar-section">
          {section ?? ''}
        </span>
      </div>
      <div className="titlebar-actions">
        {right}
        <button type="button" title="Minimizar" onClick={() => win().minimize().catch(ignore)}>
          <Minus size={14} />
        </button>
        <button
          type="button"
          title="Maximizar/Restaurar"
          onClick={() => win().toggleMaximize().catch(ignore)}
        >
          <Copy size={13} />
        </button>
        <button type="button" title="Fechar" className="titlebar-close" onClick={close}>
          <X size={15} />
        </button>
      </div>
    </header>
  );
}
