import { useEffect, useRef } from 'react';

// The error area of a screen, dialog or field: the command's text, unchanged.
// A new text brings the box into view, so it is never shown out of sight
// (at the top of a long screen while the user is at its buttons).
export function ErrorBox({ text, testId }: { text: string | null | undefined; testId?: string }) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (text) box.current?.scrollIntoView?.({ block: 'nearest' });
  }, [text]);
  if (!text) return null;
  return (
    <div ref={box} className="error-box" role="alert" data-testid={testId}>
      {text}
    </div>
  );
}
