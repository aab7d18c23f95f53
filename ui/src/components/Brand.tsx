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
