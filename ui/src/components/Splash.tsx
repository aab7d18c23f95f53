import { TitleBar } from './TitleBar';
import { ProductMark } from './ProductMark';

export function Splash() {
  return (
    <div className="frame">
      <TitleBar />
      <div className="splash" data-testid="splash">
        <ProductMark size={64} />
        <div className="spinner" aria-label="Carregando" />
      </div>
    </div>
  );
}
