import type { Account } from '../../lib/accounts';
import { isCardType } from '../../lib/accounts';
import { formatCents } from '../../lib/format';

// A card account shows what is owed ("− " when something is); any other
// account its balance, red when negative.
export function AccountValue({ account }: { account: Pick<Account, 'balance_cents' | 'account_type' | 'type'> }) {
  const card = isCardType(account);
  const cents = account.balance_cents;
  const red = card ? cents > 0 : cents < 0;
  return (
    <span className={red ? 'amount negative' : 'amount'} data-testid="account-value">
      {card && cents > 0 ? '− ' : ''}
      {formatCents(Math.abs(cents))}
    </span>
  );
}
