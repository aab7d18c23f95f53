import type { ScreenId } from '../lib/screens';
import { screenInfo } from '../lib/screens';

// A screen whose content is still to come shows its title.
export function ScreenPlaceholder({ id }: { id: ScreenId }) {
  return (
    <section className="screen" data-screen={id}>
      <h1 className="screen-title">{screenInfo(id).title}</h1>
    </section>
  );
}
