import type { ReactNode } from 'react';
import { useEffect, useRef, useState } from 'react';
import { services } from '../../services';

// The shell tells the page about files dropped on the window: their paths
// and where, in page pixels, they were let go.
export const FILE_DROP_EVENT = 'morva://drag-drop';

interface FileDrop {
  paths?: unknown;
  position?: { x?: unknown; y?: unknown };
}

// The first path of a drop let go inside `rect`; null for anything else.
export function droppedPathIn(payload: unknown, rect: { left: number; top: number; right: number; bottom: number }): string | null {
  const drop = payload as FileDrop | null;
  if (!drop || !Array.isArray(drop.paths)) return null;
  const path = drop.paths.find((p): p is string => typeof p === 'string' && p.length > 0);
  const x = Number(drop.position?.x);
  const y = Number(drop.position?.y);
  if (!path || !Number.isFinite(x) || !Number.isFinite(y)) return null;
  return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom ? path : null;
}

// An area that takes a statement file dropped on it; the page's own drag
// events only light it up (they carry no file path).
export function DropArea({
  onFile,
  onClick,
  busy,
  children,
  testId,
}: {
  onFile: (path: string) => void;
  onClick?: () => void;
  busy?: boolean;
  children: ReactNode;
  testId?: string;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [over, setOver] = useState(false);
  const handler = useRef(onFile);
  handler.current = onFile;

  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    void services()
      .bridge.listen(FILE_DROP_EVENT, (payload) => {
        const el = ref.current;
        if (!el) return;
        setOver(false);
        const path = droppedPathIn(payload, el.getBoundingClientRect());
        if (path) handler.current(path);
      })
      .then((unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      });
    return () => {
      gone = true;
      stop?.();
    };
  }, []);

  return (
    <div
      ref={ref}
      className={over ? 'drop-area over' : busy ? 'drop-area busy' : 'drop-area'}
      data-testid={testId}
      onClick={onClick}
      onDragOver={(e) => {
        e.preventDefault();
        setOver(true);
      }}
      onDragLeave={() => setOver(false)}
      onDrop={(e) => {
        e.preventDefault();
        setOver(false);
      }}
    >
      {children}
    </div>
  );
}
