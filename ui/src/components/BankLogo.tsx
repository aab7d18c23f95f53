import { useState } from 'react';
import { bankLogoUrl, fallbackLetter, letterColor, resolveBankSlug } from '../lib/banks';

export interface BankLogoProps {
  slug?: string | null;
  size?: number;
  initial?: string | null;
}

export function BankLogo({ slug, size = 32, initial }: BankLogoProps) {
  const resolved = resolveBankSlug(slug);
  const [failed, setFailed] = useState<string | null>(null);
  const radius = size * 0.28;
  if (resolved && failed !== resolved) {
    const inset = size * 0.08;
    return (
      <span
        className="bank-logo"
        data-bank={resolved}
        style={{ width: size, height: size, borderRadius: radius, padding: inset, background: '#fff' }}
      >
        <img
          src={bankLogoUrl(resolved)}
          alt=""
          width={size - 2 * inset}
          height={size - 2 * inset}
          onError={() => setFailed(resolved)}
        />
      </span>
    );
  }
  return (
    <span
      className="bank-logo bank-logo-letter"
      style={{
        width: size,
        height: size,
        borderRadius: radius,
        background: letterColor(slug),
        fontSize: size * 0.45,
      }}
    >
      {fallbackLetter(slug, initial)}
    </span>
  );
}
