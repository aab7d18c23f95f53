import type { ReactNode } from 'react';
import { ProductMark } from './ProductMark';

// The product's name beside its mark, as the sign-in and activation cards show it.
export function Brand() {
  return (
    <>
      <ProductMark size={28} />
      <span className="brand-name">MORVA</span>
      <span className="brand-tag">Financas</span>
    </>
  );
}

// The summary panel beside those cards.
export function BrandSide() {
  return (
    <aside className="activation-side" aria-label="Resumo do Morva">
      <div className="activation-side-brand">
        <Brand />
      </div>
      <p>Sua vida financeira, clara em cada decisao.</p>
    </aside>
  );
}

// The frame the gate's cards share: the brand on small windows, the card with
// its heading and badge, the summary panel beside it.
export function ActivationFrame({
  className = '',
  label,
  title,
  text,
  badgeTitle,
  badge,
  children,
  after,
}: {
  className?: string;
  label: string;
  title: string;
  text: string;
  badgeTitle: string;
  badge: ReactNode;
  children: ReactNode;
  after?: ReactNode;
}) {
  return (
    <div className={className ? `activation ${className}` : 'activation'}>
      <div className="activation-compact-brand">
        <Brand />
      </div>
      <section className={className ? `activation-card ${className}-card` : 'activation-card'} aria-label={label}>
        <div className="activation-head">
          <div>
            <div className="kicker">Morva</div>
            <h1>{title}</h1>
            <p>{text}</p>
          </div>
          <span className="secure-badge" title={badgeTitle}>
            {badge}
          </span>
        </div>
        {children}
      </section>
      <BrandSide />
      {after}
    </div>
  );
}
